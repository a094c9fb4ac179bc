// Reading the billing answers of the service, and showing amounts in their own currency.

export interface Pack {
  id: string;
  amount_minor: number;
  credit_units: number;
}

export interface Payment {
  id: string;
  credit_units: number;
  paid_at: number;
  currency: string;
  amount_minor: number;
  reversed_units: number;
}

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

/** The packs on offer: only when the answer's `test_mode` is exactly false. */
export function offeredPacks(answer: unknown): Pack[] {
  if (!answer || typeof answer !== 'object') return [];
  const { test_mode, packs } = answer as { test_mode?: unknown; packs?: unknown };
  if (test_mode !== false || !Array.isArray(packs)) return [];
  return packs.filter(
    (p): p is Pack => !!p && typeof p === 'object' && typeof p.id === 'string' && p.id !== '' && finite(p.amount_minor) && finite(p.credit_units),
  );
}

/** The payments of the history answer that can be shown. */
export function readPayments(list: unknown): Payment[] {
  if (!Array.isArray(list)) return [];
  return list
    .filter((p) => p && typeof p === 'object' && finite(p.credit_units) && finite(p.amount_minor))
    .map((p) => ({
      id: String(p.id ?? ''),
      credit_units: p.credit_units,
      paid_at: finite(p.paid_at) ? p.paid_at : NaN,
      currency: typeof p.currency === 'string' ? p.currency.trim().toUpperCase() : '',
      amount_minor: p.amount_minor,
      reversed_units: finite(p.reversed_units) ? p.reversed_units : 0,
    }));
}

/**
 * An amount in minor units shown in its currency, in the user's locale. The minor unit follows
 * the currency (JPY has none, KWD three), so 1,200 JPY minor units are ¥1,200.
 */
export function formatMinorAmount(amountMinor: number, currency: string, locale?: string): string {
  try {
    const format = new Intl.NumberFormat(locale, { style: 'currency', currency });
    const digits = format.resolvedOptions().maximumFractionDigits ?? 2;
    return format.format(amountMinor / 10 ** digits);
  } catch {
    // Not a currency code this platform knows: the amount as hundredths, with the code.
    return `${(amountMinor / 100).toFixed(2)} ${currency}`.trim();
  }
}

/** The payment's date in the user's locale, medium style; empty without one. */
export function formatPaymentDate(seconds: number, locale?: string): string {
  if (!Number.isFinite(seconds)) return '';
  return new Date(seconds * 1000).toLocaleDateString(locale, { dateStyle: 'medium' });
}

/** Only secure checkout pages are handed to the system browser. */
export function isCheckoutAddress(url: unknown): url is string {
  if (typeof url !== 'string') return false;
  try {
    return new URL(url).protocol === 'https:';
  } catch {
    return false;
  }
}
