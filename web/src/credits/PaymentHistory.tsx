// The payment history disclosure: loaded afresh each time it is opened.
import { useEffect, useRef, useState } from 'preact/hooks';
import { useCloud } from '../cloud/holder';
import { formatCredits } from '../format/format';
import { Icon } from '../ui/Icon';
import { formatMinorAmount, formatPaymentDate, readPayments, type Payment } from './money';

type History = { kind: 'loading' } | { kind: 'failed' } | { kind: 'loaded'; payments: Payment[] };

export function PaymentHistory() {
  const api = useCloud();
  const [open, setOpen] = useState(false);
  const [history, setHistory] = useState<History>({ kind: 'loading' });
  const generation = useRef(0);

  useEffect(() => () => void (generation.current += 1), []);

  const load = () => {
    const mine = ++generation.current;
    setHistory({ kind: 'loading' });
    api.payments().then(
      (list) => mine === generation.current && setHistory({ kind: 'loaded', payments: readPayments(list) }),
      () => mine === generation.current && setHistory({ kind: 'failed' }),
    );
  };

  const toggle = () => {
    if (open) {
      generation.current += 1;
      setOpen(false);
      return;
    }
    setOpen(true);
    load();
  };

  return (
    <div class="payments">
      <button type="button" class="payments-toggle" aria-expanded={open} onClick={toggle}>
        <Icon name={open ? 'chevron-down' : 'chevron-right'} size={14} />
        Payment history
      </button>
      {open &&
        (history.kind === 'loading' ? (
          <p class="payments-note">Loading payments…</p>
        ) : history.kind === 'failed' ? (
          <p class="payments-note">
            Couldn’t load payments.{' '}
            <button type="button" class="link-button" onClick={load}>
              Try again
            </button>
          </p>
        ) : history.payments.length === 0 ? (
          <p class="payments-note">No payments yet.</p>
        ) : (
          <ul class="payments-list" aria-label="Past credit purchases">
            {history.payments.map((p, i) => (
              <li key={p.id || i} class="payment">
                <span class="payment-units">{formatCredits(p.credit_units)}</span>
                <span class="payment-date">{formatPaymentDate(p.paid_at)}</span>
                <span class="payment-amount">{formatMinorAmount(p.amount_minor, p.currency)}</span>
                <span class={p.reversed_units > 0 ? 'payment-state reversed' : 'payment-state'}>
                  {p.reversed_units > 0 ? `${formatCredits(p.reversed_units)} reversed` : 'Paid'}
                </span>
              </li>
            ))}
          </ul>
        ))}
    </div>
  );
}
