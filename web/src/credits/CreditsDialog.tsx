// The credits dialog: the balance, what credits are for, packs bought through a checkout page in
// the system browser, the wait for the order, promo codes and the payment history.
import { useEffect, useRef, useState } from 'preact/hooks';
import { useCloud } from '../cloud/holder';
import { errorText, supportCodeOf } from '../cloud/errors';
import { useDesktop } from '../desktop';
import { formatCredits, formatPrice, formatUnits } from '../format/format';
import { isBlank } from '../format/text';
import { payeeName } from '../build-constants';
import { Dialog } from '../ui/Dialog';
import { Icon } from '../ui/Icon';
import { useToast } from '../ui/Toasts';
import { isCheckoutAddress, offeredPacks, type Pack } from './money';
import { realClock, waitForOrder, type Order, type OrderWaitClock } from './order';
import { PaymentHistory } from './PaymentHistory';
import './credits.css';

export interface Balance {
  available_units?: number;
  overdraft_units?: number;
}

export interface CreditsDialogProps {
  /** The balance as the views show it, or none while unknown. */
  balance: Balance | null | undefined;
  onClose: () => void;
  /** Refreshes the balance. */
  onCredited: () => void;
  clock?: OrderWaitClock;
}

export const creditFacts = [
  'Eligible new accounts start with 200 free credits ($2.00) — one starter grant per device — to build a Small or Medium map or custom 3D assets right in Studio. Large maps unlock for paid accounts (250+ credits).',
  'Credits are used while Corvane works: planning, making things, building them in Studio and testing them. Map size and asset count automatically fit your available balance.',
  'Each started build runs to completion so you can inspect the result in Studio. New requests require a positive balance; top up anytime to keep building.',
] as const;

export const NOT_SECURE_CHECKOUT = 'The checkout page could not be opened: its address is not a secure (https) one.';
const NO_CHECKOUT_PAGE = 'The service gave no checkout page.';
const PROMO_LIMIT = 40;

type PacksState = { kind: 'loading' } | { kind: 'failed' } | { kind: 'loaded'; packs: Pack[] };

export function unitsOf(balance: Balance | null | undefined): number | undefined {
  const units = balance?.available_units;
  return typeof units === 'number' && Number.isFinite(units) ? units : undefined;
}

export function CreditsDialog({ balance, onClose, onCredited, clock = realClock }: CreditsDialogProps) {
  const toast = useToast();
  const api = useCloud();
  const desktop = useDesktop();
  const [packs, setPacks] = useState<PacksState>({ kind: 'loading' });
  const [opening, setOpening] = useState<string | null>(null);
  const [awaiting, setAwaiting] = useState<string | null>(null);
  const [code, setCode] = useState('');
  const [redeeming, setRedeeming] = useState(false);
  const alive = useRef(true);
  const stopWait = useRef<(() => void) | null>(null);
  const latest = useRef({ onClose, onCredited });
  latest.current = { onClose, onCredited };

  useEffect(() => {
    api.packs().then(
      (answer) => alive.current && setPacks({ kind: 'loaded', packs: offeredPacks(answer) }),
      () => alive.current && setPacks({ kind: 'failed' }),
    );
    latest.current.onCredited();
    return () => {
      alive.current = false;
      stopWait.current?.();
    };
  }, []);

  const offered = packs.kind === 'loaded' && packs.packs.length > 0;
  const units = unitsOf(balance);

  const endWait = () => {
    stopWait.current?.();
    stopWait.current = null;
    setAwaiting(null);
  };

  const awaitOrder = (orderId: string) => {
    setAwaiting(orderId);
    stopWait.current = waitForOrder(
      () => api.order(orderId) as Promise<Order>,
      {
        paid: (order) => {
          const credited = typeof order.credit_units === 'number' ? order.credit_units : 0;
          toast(`Payment received: ${formatCredits(credited)} added.`, 'success');
          latest.current.onCredited();
          latest.current.onClose();
        },
        cancelled: () => {
          toast('Checkout closed without a payment.', 'info');
          stopWait.current = null;
          if (alive.current) setAwaiting(null);
        },
        expired: () => {
          stopWait.current = null;
          if (alive.current) setAwaiting(null);
        },
      },
      clock,
    );
  };

  const buy = async (pack: Pack) => {
    if (!offered || opening || awaiting) return;
    setOpening(pack.id);
    // A dialog closed meanwhile (it closes at sign-out) shows no result of its own.
    const fail = (failure: unknown) => {
      if (alive.current) toast(`Could not open checkout. ${errorText(failure)}`, 'error', supportCodeOf(failure));
    };
    try {
      const answer = (await api.checkout(pack.id)) as { status?: unknown; url?: unknown; order_id?: unknown };
      if (answer?.status === 'paid') {
        latest.current.onCredited();
        if (alive.current) latest.current.onClose();
        return;
      }
      // Closed while the checkout was being made: nothing waits for it, so no page opens.
      if (!alive.current) return;
      if (answer?.url === undefined || answer.url === null || answer.url === '') throw new Error(NO_CHECKOUT_PAGE);
      if (!isCheckoutAddress(answer.url)) throw new Error(NOT_SECURE_CHECKOUT);
      await desktop.openUrl(answer.url);
      if (alive.current && typeof answer.order_id === 'string' && answer.order_id) awaitOrder(answer.order_id);
    } catch (failure) {
      fail(failure);
    } finally {
      if (alive.current) setOpening(null);
    }
  };

  const redeem = async (event: Event) => {
    event.preventDefault();
    if (redeeming || isBlank(code)) return;
    setRedeeming(true);
    try {
      const answer = (await api.redeemPromo(code)) as { units?: unknown };
      const added = typeof answer?.units === 'number' ? answer.units : 0;
      latest.current.onCredited();
      if (!alive.current) return;
      toast(`Promo code added: ${formatCredits(added)}.`, 'success');
      setCode('');
    } catch (failure) {
      if (alive.current) toast(errorText(failure), 'error', supportCodeOf(failure));
    } finally {
      if (alive.current) setRedeeming(false);
    }
  };

  return (
    <Dialog title="Credits" description="Corvane uses credits as it works on your game." onClose={onClose} bodyClass="credits-body">
      <div class="credits-balance">
        <Icon name="coins" size={18} />
        <span class="credits-balance-label">Your credits</span>
        <span class={units !== undefined && units <= 0 ? 'credits-balance-units low' : 'credits-balance-units'}>
          {units === undefined ? '…' : formatUnits(units)}
        </span>
      </div>
      <ul class="credits-facts">
        {creditFacts.map((fact) => (
          <li key={fact}>{fact}</li>
        ))}
      </ul>
      <h3 class="credits-heading">{offered || awaiting ? 'Buy credits or redeem a promo code' : 'Redeem a promo code'}</h3>
      {awaiting ? (
        <div class="credits-waiting" role="status">
          <Icon name="refresh" size={16} class="spin" />
          <span>Finish paying in your browser. This updates by itself once the payment goes through.</span>
          <button type="button" class="btn" onClick={endWait}>
            Stop waiting
          </button>
        </div>
      ) : packs.kind === 'failed' || (packs.kind === 'loaded' && !offered) ? (
        <p class="credits-unavailable">Credit purchases are unavailable right now.</p>
      ) : packs.kind === 'loaded' ? (
        <div class="credits-packs">
          {packs.packs.map((pack) => (
            <button type="button" key={pack.id} class="credits-pack" disabled={opening !== null} onClick={() => void buy(pack)}>
              {opening === pack.id ? (
                <span class="credits-pack-opening">Opening checkout…</span>
              ) : (
                <>
                  <span class="credits-pack-price">{formatPrice(pack.amount_minor)}</span>
                  <span class="credits-pack-units">{formatCredits(pack.credit_units)}</span>
                </>
              )}
            </button>
          ))}
        </div>
      ) : (
        <div class="credits-packs" aria-hidden="true">
          {[0, 1, 2].map((i) => (
            <span key={i} class="credits-pack placeholder" />
          ))}
        </div>
      )}
      <form class="credits-promo" onSubmit={(event) => void redeem(event)}>
        <input
          type="text"
          class="credits-promo-field"
          aria-label="Promo code"
          placeholder="Promo code"
          autocomplete="off"
          spellcheck={false}
          maxLength={PROMO_LIMIT}
          value={code}
          onInput={(event) => setCode(event.currentTarget.value)}
        />
        <button type="submit" class="btn" disabled={redeeming || isBlank(code)}>
          {redeeming ? 'Redeeming…' : 'Redeem'}
        </button>
      </form>
      {(offered || awaiting) && <p class="credits-note">{`Payable to ${payeeName}. Secure checkout opens in your browser.`}</p>}
      <PaymentHistory />
    </Dialog>
  );
}
