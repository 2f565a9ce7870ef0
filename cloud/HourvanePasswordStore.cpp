// libsecret before Qt: GLib's D-Bus headers name a member "signals", which Qt defines.
#include <libsecret/secret.h>

#include "cloud/HourvanePasswordStore.h"

#include <QByteArray>
#include <utility>

namespace {

// The attributes the item is found by; the label is what the desktop's keyring manager shows.
const SecretSchema* CloudPasswordSchema()
{
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.hourvane.CloudPassword";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"email", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"site", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// One asynchronous keyring call on a main context of its own, waited for at most a time-out.
// The context is the thread's default while the call runs, so the answer comes here and not
// to the Qt event loop, on whatever thread saves.
class TKeyringCall
{
public:
    TKeyringCall() : fContext(g_main_context_new()), fCancel(g_cancellable_new())
    {
        g_main_context_push_thread_default(fContext);
    }
    ~TKeyringCall()
    {
        g_main_context_pop_thread_default(fContext);
        if (fResult)
            g_object_unref(fResult);
        g_object_unref(fCancel);
        g_main_context_unref(fContext);
    }
    TKeyringCall(const TKeyringCall&) = delete;
    TKeyringCall& operator=(const TKeyringCall&) = delete;

    GCancellable* Cancellable() const { return fCancel; }
    static void Done(GObject*, GAsyncResult* result, gpointer self)
    {
        static_cast<TKeyringCall*>(self)->fResult = G_ASYNC_RESULT(g_object_ref(result));
    }

    // The answer, or null when none came in time. A late call is cancelled and its cancelled
    // answer awaited, so that it never reaches a call that is gone.
    GAsyncResult* Wait(int timeOutMs)
    {
        bool timedOut = false;
        GSource* timer = g_timeout_source_new(static_cast<guint>(timeOutMs));
        g_source_set_callback(
            timer,
            [](gpointer flag) -> gboolean {
                *static_cast<bool*>(flag) = true;
                return G_SOURCE_REMOVE;
            },
            &timedOut, nullptr);
        g_source_attach(timer, fContext);
        while (!fResult && !timedOut)
            g_main_context_iteration(fContext, TRUE);
        g_source_destroy(timer);
        g_source_unref(timer);
        if (fResult)
            return fResult;
        g_cancellable_cancel(fCancel);
        while (!fResult)
            g_main_context_iteration(fContext, TRUE);
        return nullptr;
    }

private:
    GMainContext* fContext;
    GCancellable* fCancel;
    GAsyncResult* fResult = nullptr;
};

// The error of a finished call, freed with it; never shown, since a keyring message may quote
// what it was given.
class TGError
{
public:
    TGError() = default;
    ~TGError()
    {
        if (fError)
            g_error_free(fError);
    }
    TGError(const TGError&) = delete;
    TGError& operator=(const TGError&) = delete;
    GError** Out() { return &fError; }
    explicit operator bool() const { return fError != nullptr; }

private:
    GError* fError = nullptr;
};

} // namespace

THourvaneSecretServiceStore::THourvaneSecretServiceStore(QString site, int timeOutMs)
    : fSite(std::move(site)), fTimeOutMs(timeOutMs)
{
}

bool THourvaneSecretServiceStore::Store(const QString& email, const QString& password)
{
    if (fSilent)
        return false;
    const QByteArray emailBytes = email.toUtf8();
    const QByteArray siteBytes = fSite.toUtf8();
    const QByteArray label = QStringLiteral("Hourvane cloud password for %1").arg(email).toUtf8();
    QByteArray secret = password.toUtf8();
    TKeyringCall call;
    secret_password_store(CloudPasswordSchema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                          secret.constData(), call.Cancellable(), &TKeyringCall::Done, &call,
                          "email", emailBytes.constData(), "site", siteBytes.constData(), nullptr);
    // libsecret copied it; the copy in our memory goes now.
    secret.fill('\0');
    GAsyncResult* result = call.Wait(fTimeOutMs);
    if (!result) {
        fSilent = true;
        return false;
    }
    TGError error;
    return secret_password_store_finish(result, error.Out()) && !error;
}

void THourvaneSecretServiceStore::Forget(const QString& email)
{
    if (fSilent)
        return;
    const QByteArray emailBytes = email.toUtf8();
    const QByteArray siteBytes = fSite.toUtf8();
    TKeyringCall call;
    secret_password_clear(CloudPasswordSchema(), call.Cancellable(), &TKeyringCall::Done, &call,
                          "email", emailBytes.constData(), "site", siteBytes.constData(), nullptr);
    GAsyncResult* result = call.Wait(fTimeOutMs);
    if (!result) {
        fSilent = true;
        return;
    }
    TGError error;
    secret_password_clear_finish(result, error.Out());
}

THourvanePasswordStoreHook::TLookup THourvaneSecretServiceStore::Lookup(const QString& email,
                                                                        QString& password)
{
    password.clear();
    if (fSilent)
        return plNoAnswer;
    const QByteArray emailBytes = email.toUtf8();
    const QByteArray siteBytes = fSite.toUtf8();
    TKeyringCall call;
    secret_password_lookup(CloudPasswordSchema(), call.Cancellable(), &TKeyringCall::Done, &call,
                           "email", emailBytes.constData(), "site", siteBytes.constData(), nullptr);
    GAsyncResult* result = call.Wait(fTimeOutMs);
    if (!result) {
        fSilent = true;
        return plNoAnswer;
    }
    TGError error;
    gchar* secret = secret_password_lookup_finish(result, error.Out());
    if (error)
        return plNoAnswer;
    if (!secret)
        return plNotFound;
    password = QString::fromUtf8(secret);
    secret_password_free(secret);
    return plFound;
}

void InstallHourvanePasswordStore(const QString& site)
{
    SetHourvanePasswordStore(std::make_shared<THourvaneSecretServiceStore>(site));
}
