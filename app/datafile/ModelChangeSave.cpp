/*
 * Turns each change signal of the model it is tied to into one call of a stored callback. The
 * constructor makes the connections and Changed makes the call at once, in the handler, without
 * delay or counting: ten signals give ten calls, so joining them is left to the callback. The
 * object must live as long as changes should be heard, since the connections end with it.
 */
#include "app/datafile/ModelChangeSave.h"

#include "core/model/HourvaneEvents.h"

TModelChangeSave::TModelChangeSave(THourvaneEvents& events, std::function<void()> requestSave,
                                   QObject* parent)
    : QObject(parent), fRequestSave(std::move(requestSave))
{
    // Heard as they are sent: a batch of bulk work (a merge, an import) arrives once, at its
    // end, when the model is whole again.
    connect(&events, &THourvaneEvents::ProjectChanged, this, [this](int64_t) { Changed(); });
    connect(&events, &THourvaneEvents::ProjectsChanged, this, &TModelChangeSave::Changed);
    // The lambda drops the signal's argument: which item changed makes no difference to the
    // request.
    connect(&events, &THourvaneEvents::ActivitiesChanged, this, [this](int64_t) { Changed(); });
    connect(&events, &THourvaneEvents::ClientsChanged, this, &TModelChangeSave::Changed);
    connect(&events, &THourvaneEvents::InvoicesChanged, this, &TModelChangeSave::Changed);
    connect(&events, &THourvaneEvents::InvoiceSettingsChanged, this, &TModelChangeSave::Changed);
    connect(&events, &THourvaneEvents::OptionsChanged, this, &TModelChangeSave::Changed);
    connect(&events, &THourvaneEvents::TasksChanged, this, &TModelChangeSave::Changed);
    connect(&events, &THourvaneEvents::StatusesChanged, this, &TModelChangeSave::Changed);
    connect(&events, &THourvaneEvents::ReportConfigsChanged, this, &TModelChangeSave::Changed);
}

void TModelChangeSave::Changed()
{
    // An empty std::function throws when called, so an object made without a callback stays silent
    // instead.
    if (fRequestSave)
        fRequestSave();
}
