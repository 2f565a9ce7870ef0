#pragma once

#include <vector>

// Money an invoice shows is in cents. A line's amount is rounded once, half a cent away from
// zero; VAT is reckoned per rate on the sum of that rate's rounded lines and rounded once; a
// total is the sum of the figures shown above it. So whatever shows an invoice (its page, the
// dialogs, the layouts, the overview and its files) shows figures that add up, and shows the
// same ones.

// The amount in whole cents, half a cent away from zero. A whole number held in a double:
// exact far beyond any invoice, and never -0.
double MoneyCents(double amount);
// The amount rounded to cents.
double RoundMoney(double amount);

// A sum of amounts as shown: each taken in whole cents, so no drift of the binary fractions
// can move the sum off the figures it adds up.
class TMoneySum
{
public:
    void Add(double amount) { fCents += MoneyCents(amount); }
    double Value() const { return fCents / 100.0; }
    double Cents() const { return fCents; }

private:
    double fCents = 0;
};

// A line's cents shared among the figures listed under it (the copies of its activities), by
// largest remainder: the shares are whole cents, add up to the line's cents exactly, and each
// lies within a cent of its exact amount. Exact amounts that do not add up to the line (a
// budget billed as its price, copies of an older file) are first scaled to it; without any
// to go by, the line is shared evenly. Equal remainders go to the earlier figure. In cents.
std::vector<double> ShareCents(double lineCents, const std::vector<double>& exactAmounts);

// The VAT of one rate: the rate (a fraction), the sum of its lines and the VAT on that sum.
struct TInvoiceVATRate
{
    double Rate = 0;
    double ExclVAT = 0;
    double VAT = 0;
};

// The totals of an invoice's money lines: each line's amount in cents, the VAT of each rate
// on the sum of its lines, the total the sum of both.
class TInvoiceMoneyTotals
{
public:
    // A line's amount (taken in cents) at its VAT rate. Rates within a billionth of each other
    // are one rate.
    void Add(double amount, double vatRate);

    double ExclVAT() const;
    double VAT() const;
    double IncVAT() const;
    // The rates the lines carry, lowest first.
    std::vector<TInvoiceVATRate> Rates() const;

private:
    struct TRate
    {
        double Rate;
        double Cents;
    };
    double VATCents() const;

    std::vector<TRate> fRates;
};
