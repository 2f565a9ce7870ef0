#include "core/model/InvoiceMoney.h"

#include <algorithm>
#include <cmath>

namespace {

// Figures that are a half cent in decimals can land a hair beside it in binary (2.675 x 100
// gives 267.49999999999997), and hours read as the difference of two dates carry noise far
// below a second: within this much of a half cent, an amount is that half. Prices with at most
// two decimals times whole seconds never come closer to a half without being one.
constexpr double HalfCentTolerance = 1e-4;
constexpr double SameRate = 1e-9;

// Whole cents of an amount in cents, a half away from zero.
double WholeCents(double cents)
{
    const double whole = std::trunc(cents);
    const double rest = std::fabs(cents - whole);
    const double rounded =
        rest >= 0.5 - HalfCentTolerance ? whole + std::copysign(1.0, cents) : whole;
    // A small negative amount rounds to -0, which prints as "-0.00".
    return rounded + 0.0;
}

} // namespace

double MoneyCents(double amount)
{
    return WholeCents(amount * 100.0);
}

double RoundMoney(double amount)
{
    return MoneyCents(amount) / 100.0;
}

void TInvoiceMoneyTotals::Add(double amount, double vatRate)
{
    const double cents = MoneyCents(amount);
    const auto at = std::find_if(fRates.begin(), fRates.end(), [vatRate](const TRate& rate) {
        return std::fabs(rate.Rate - vatRate) < SameRate;
    });
    if (at == fRates.end())
        fRates.push_back({vatRate, cents});
    else
        at->Cents += cents;
}

double TInvoiceMoneyTotals::ExclVAT() const
{
    double cents = 0;
    for (const TRate& rate : fRates)
        cents += rate.Cents;
    return cents / 100.0;
}

double TInvoiceMoneyTotals::VATCents() const
{
    double cents = 0;
    for (const TRate& rate : fRates)
        cents += WholeCents(rate.Cents * rate.Rate);
    return cents;
}

double TInvoiceMoneyTotals::VAT() const
{
    return VATCents() / 100.0;
}

double TInvoiceMoneyTotals::IncVAT() const
{
    double cents = VATCents();
    for (const TRate& rate : fRates)
        cents += rate.Cents;
    return cents / 100.0;
}

std::vector<TInvoiceVATRate> TInvoiceMoneyTotals::Rates() const
{
    std::vector<TInvoiceVATRate> rates;
    rates.reserve(fRates.size());
    for (const TRate& rate : fRates)
        rates.push_back(
            {rate.Rate, rate.Cents / 100.0, WholeCents(rate.Cents * rate.Rate) / 100.0});
    std::sort(rates.begin(), rates.end(),
              [](const TInvoiceVATRate& a, const TInvoiceVATRate& b) { return a.Rate < b.Rate; });
    return rates;
}
