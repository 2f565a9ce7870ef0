#include "core/model/InvoiceMoney.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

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

std::vector<double> ShareCents(double lineCents, const std::vector<double>& exactAmounts)
{
    const size_t count = exactAmounts.size();
    std::vector<double> shares(count, 0.0);
    if (count == 0)
        return shares;
    std::vector<double> exact(count);
    double sum = 0;
    for (size_t i = 0; i < count; ++i) {
        exact[i] = exactAmounts[i] * 100.0;
        sum += exact[i];
    }
    const auto n = static_cast<double>(count);
    if (std::fabs(sum - lineCents) <= 1.0) {
        // The rounding of the line alone: spread it evenly so the exact shares meet it.
        for (double& e : exact)
            e += (lineCents - sum) / n;
    } else if (std::fabs(sum) > 1e-9) {
        for (double& e : exact)
            e = e * lineCents / sum;
    } else {
        for (double& e : exact)
            e = lineCents / n;
    }
    // Remainders compared in millionths of a cent, so that copies alike in value stay alike
    // whatever noise their binary fractions carry, and ties go by position.
    std::vector<double> remainder(count);
    double floors = 0;
    for (size_t i = 0; i < count; ++i) {
        const double whole = std::floor(exact[i] + 1e-7);
        shares[i] = whole;
        floors += whole;
        remainder[i] = std::nearbyint((exact[i] - whole) * 1e6);
    }
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return remainder[a] > remainder[b]; });
    auto left = static_cast<int64_t>(std::nearbyint(lineCents - floors));
    // Within the list's length by construction; the modulo keeps any noise from running off.
    for (size_t k = 0; left > 0; ++k, --left)
        shares[order[k % count]] += 1;
    for (size_t k = 0; left < 0; ++k, ++left)
        shares[order[count - 1 - k % count]] -= 1;
    for (double& share : shares)
        share += 0.0;
    return shares;
}
