#pragma once

#include "core/model/HourvaneCipher.h"

#include <QString>
#include <atomic>
#include <memory>

// The cloud password in the desktop's keyring (the Secret Service over D-Bus, through
// libsecret), one item per e-mail and cloud site. Every call waits at most TimeOutMs for the
// keyring; a keyring that let one call run out is not asked again this run.
class THourvaneSecretServiceStore : public THourvanePasswordStoreHook
{
public:
    static constexpr int DefaultTimeOutMs = 5000;

    explicit THourvaneSecretServiceStore(QString site, int timeOutMs = DefaultTimeOutMs);

    bool Store(const QString& email, const QString& password) override;
    void Forget(const QString& email) override;
    TLookup Lookup(const QString& email, QString& password) override;

    const QString& Site() const { return fSite; }

private:
    QString fSite;
    int fTimeOutMs;
    std::atomic<bool> fSilent = false;
};

// Installs the keyring store for the cloud site Site (the address of its synchronisation
// endpoint) as the model's password store.
void InstallHourvanePasswordStore(const QString& site);
