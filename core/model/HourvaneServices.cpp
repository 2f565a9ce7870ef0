/*
 * Builds the popup and the cloud service from factories installed at run time, with null
 * implementations standing in when there is none.
 */
#include "core/model/HourvaneCloudService.h"
#include "core/model/HourvanePopup.h"

THVanFontType AlertFontType = ftSegoe;

namespace {

THourvanePopupFactory& PopupFactory()
{
    // Created on first use, so a factory can be installed even during static initialisation.
    static THourvanePopupFactory factory;
    return factory;
}

THourvaneCloudFactory& CloudFactory()
{
    static THourvaneCloudFactory factory;
    return factory;
}

} // namespace

void SetHourvanePopupFactory(THourvanePopupFactory factory)
{
    PopupFactory() = std::move(factory);
}

std::unique_ptr<THourvanePopup> CreateHourvanePopup(THourvane& root)
{
    std::unique_ptr<THourvanePopup> popup;
    if (PopupFactory())
        popup = PopupFactory()(root);
    // Covers both a missing factory and one that returned null, so the result is never null.
    if (!popup)
        popup = std::make_unique<THourvaneNullPopup>();
    return popup;
}

void SetHourvaneCloudFactory(THourvaneCloudFactory factory)
{
    CloudFactory() = std::move(factory);
}

std::unique_ptr<THourvaneCloud> CreateHourvaneCloud()
{
    std::unique_ptr<THourvaneCloud> cloud;
    if (CloudFactory())
        cloud = CloudFactory()();
    if (!cloud)
        cloud = std::make_unique<THourvaneNullCloud>();
    return cloud;
}

int32_t CallHourvaneCloud(const std::function<int32_t(THourvaneCloud&)>& call)
{
    // An exception from creating the service or from the call becomes -1, which the caller cannot
    // tell from a -1 the call itself returned. The service is destroyed on return, so the call
    // must not keep its reference.
    try {
        std::unique_ptr<THourvaneCloud> cloud = CreateHourvaneCloud();
        return call(*cloud);
    } catch (...) {
        return -1;
    }
}

QString& CloudAccountName()
{
    static QString name;
    return name;
}

QString& CloudGlobalAttributes()
{
    static QString attributes;
    return attributes;
}
