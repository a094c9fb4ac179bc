import { act, fireEvent, render, screen, within } from '@testing-library/preact';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { CreditsDialog, type CreditsDialogProps } from '../../../src/credits/CreditsDialog';
import { formatMinorAmount, isCheckoutAddress } from '../../../src/credits/money';
import { waitForOrder, type OrderWaitClock } from '../../../src/credits/order';
import { ToastProvider } from '../../../src/ui/Toasts';
import type { DesktopShim } from '../../shim';
import { cloud, freshPage, signedIn, until, page } from '../../support/page';
import { OnPage } from '../../support/providers';

/** A clock the test moves by hand; due timers run in order, with the page's promises settled between. */
function manualClock() {
  let now = 0;
  let next = 1;
  const timers = new Map<number, { at: number; run: () => void }>();
  const clock: OrderWaitClock & { advance: (ms: number) => Promise<void>; pending: () => number } = {
    now: () => now,
    setTimeout: (run, ms) => {
      const id = next++;
      timers.set(id, { at: now + ms, run });
      return id;
    },
    clearTimeout: (id) => void timers.delete(id as number),
    pending: () => timers.size,
    async advance(ms) {
      const end = now + ms;
      for (;;) {
        const due = [...timers.entries()].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        timers.delete(due[0]);
        now = due[1].at;
        due[1].run();
        await settle();
      }
      now = end;
    },
  };
  return clock;
}

async function settle() {
  for (let i = 0; i < 20; i++) await new Promise((r) => setImmediate(r));
}

const PACKS = {
  test_mode: false,
  packs: [
    { id: 'p1', amount_minor: 499, credit_units: 500 },
    { id: 'p2', amount_minor: 1000, credit_units: 1200 },
  ],
};

let shim: DesktopShim;
beforeEach(async () => {
  shim = await freshPage();
  await signedIn();
});

function open(props: Partial<CreditsDialogProps> = {}) {
  const onClose = vi.fn();
  const onCredited = vi.fn();
  render(
    <OnPage>
      <ToastProvider>
        <CreditsDialog balance={{ available_units: 200 }} onClose={onClose} onCredited={onCredited} {...props} />
      </ToastProvider>
    </OnPage>,
  );
  return { onClose, onCredited };
}

const offerPacks = (times = 1) => cloud.inject({ method: 'GET', path: '/v1/billing/packs', status: 200, body: PACKS, times });
const opened = () => shim.callsOf('plugin:opener|open_url').map((c) => (c.args as { url: string }).url);

describe('the credits dialog', () => {
  it('in test mode offers no packs, only promo codes', async () => {
    const { onCredited } = open();
    expect(screen.getByRole('dialog', { name: 'Credits' })).toBeTruthy();
    expect(document.querySelectorAll('.credits-pack.placeholder')).toHaveLength(3);
    await screen.findByText('Credit purchases are unavailable right now.');
    expect(screen.getByRole('heading', { name: 'Redeem a promo code' })).toBeTruthy();
    expect(screen.queryByText(/Payable to/)).toBeNull();
    expect(onCredited).toHaveBeenCalledTimes(1);
    expect(screen.getByText('Your credits').nextElementSibling!.textContent).toBe('200');
  });

  it('shows each pack with its price and credits, and the payee note', async () => {
    await offerPacks();
    open({ balance: { available_units: 0 } });
    const cheap = await screen.findByRole('button', { name: '$4.99 500 credits' });
    expect(cheap).toBeTruthy();
    expect(screen.getByRole('button', { name: '$10 1,200 credits' })).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'Buy credits or redeem a promo code' })).toBeTruthy();
    expect(screen.getByText('Payable to Corvane Labs. Secure checkout opens in your browser.')).toBeTruthy();
    expect(screen.getByText('Your credits').nextElementSibling!.className).toContain('low');
  });

  it('a checkout that answers "paid" closes without opening the browser', async () => {
    await offerPacks();
    await cloud.inject({ method: 'POST', path: '/v1/billing/checkout', status: 200, body: { status: 'paid' } });
    const { onClose, onCredited } = open();
    fireEvent.click(await screen.findByRole('button', { name: /\$4\.99/ }));
    await until(() => onClose.mock.calls.length > 0);
    expect(onCredited).toHaveBeenCalledTimes(2);
    expect(opened()).toEqual([]);
  });

  it('opens the checkout page and waits for the order until it is paid', async () => {
    await offerPacks();
    await cloud.inject({ method: 'GET', path: '/v1/billing/orders/o-1', prefix: false, status: 200, body: { order: { status: 'pending' } } });
    await cloud.inject({ method: 'GET', path: '/v1/billing/orders/o-1', prefix: false, status: 200, body: { order: { status: 'paid', credit_units: 500 } } });
    await cloud.inject({
      method: 'POST',
      path: '/v1/billing/checkout',
      status: 200,
      body: { status: 'pending', url: 'https://pay.example/c/1', order_id: 'o-1' },
    });
    const clock = manualClock();
    const { onClose, onCredited } = open({ clock });
    fireEvent.click(await screen.findByRole('button', { name: /\$4\.99/ }));
    await screen.findByText('Finish paying in your browser. This updates by itself once the payment goes through.');
    expect(opened()).toEqual(['https://pay.example/c/1']);
    expect(screen.getByRole('heading', { name: 'Buy credits or redeem a promo code' })).toBeTruthy();
    await act(() => clock.advance(4000));
    expect(onClose).not.toHaveBeenCalled();
    await act(() => clock.advance(4000));
    await screen.findByText('Payment received: 500 credits added.');
    expect(onClose).toHaveBeenCalled();
    expect(onCredited).toHaveBeenCalledTimes(2);
    const asked = (await cloud.state()).requests.filter((r: { path: string }) => r.path === '/v1/billing/orders/o-1');
    expect(asked).toHaveLength(2);
  });

  it('an order still pending after 20 minutes ends the wait silently; the packs come back', async () => {
    await offerPacks();
    await cloud.inject({ method: 'GET', path: '/v1/billing/orders/o-2', status: 200, body: { order: { status: 'pending' } }, times: 1000 });
    await cloud.inject({ method: 'POST', path: '/v1/billing/checkout', status: 200, body: { url: 'https://pay.example/c/2', order_id: 'o-2' } });
    const clock = manualClock();
    open({ clock });
    fireEvent.click(await screen.findByRole('button', { name: /\$4\.99/ }));
    await screen.findByRole('button', { name: 'Stop waiting' });
    await act(() => clock.advance(20 * 60 * 1000 - 1));
    expect(screen.getByRole('button', { name: 'Stop waiting' })).toBeTruthy();
    await act(() => clock.advance(1));
    expect(screen.queryByRole('button', { name: 'Stop waiting' })).toBeNull();
    expect(screen.getByRole('button', { name: /\$4\.99/ })).toBeTruthy();
    expect(document.querySelector('.toast')).toBeNull();
    expect(clock.pending()).toBe(0);
    // Twenty minutes of polls are three hundred real requests to the fake cloud; on a loaded
    // machine they take longer than the default test time.
  }, 30_000);

  it('a cancelled checkout says so; "Stop waiting" and closing end the wait', async () => {
    await offerPacks();
    await cloud.inject({ method: 'GET', path: '/v1/billing/orders/o-3', status: 200, body: { order: { status: 'cancelled' } } });
    await cloud.inject({ method: 'POST', path: '/v1/billing/checkout', status: 200, body: { url: 'https://pay.example/c/3', order_id: 'o-3' }, times: 2 });
    const clock = manualClock();
    open({ clock });
    fireEvent.click(await screen.findByRole('button', { name: /\$4\.99/ }));
    await screen.findByRole('button', { name: 'Stop waiting' });
    await act(() => clock.advance(4000));
    await screen.findByText('Checkout closed without a payment.');
    fireEvent.click(screen.getByRole('button', { name: /\$10/ }));
    fireEvent.click(await screen.findByRole('button', { name: 'Stop waiting' }));
    expect(clock.pending()).toBe(0);
    expect(screen.getByRole('button', { name: /\$10/ })).toBeTruthy();
  });

  it('a dialog closed while the checkout is being made opens no page', async () => {
    const checkout = vi.spyOn(page().api, 'checkout');
    await offerPacks();
    await cloud.inject({
      method: 'POST',
      path: '/v1/billing/checkout',
      status: 200,
      body: { url: 'https://pay.example/c/5', order_id: 'o-5' },
      gate: 'checkout',
    });
    const clock = manualClock();
    const { unmount } = render(
      <OnPage>
        <ToastProvider>
          <CreditsDialog balance={{ available_units: 200 }} onClose={() => {}} onCredited={() => {}} clock={clock} />
        </ToastProvider>
      </OnPage>,
    );
    fireEvent.click(await screen.findByRole('button', { name: /\$4\.99/ }));
    await until(async () => (await cloud.held('checkout')) > 0);
    act(() => unmount());
    await cloud.release('checkout');
    await checkout.mock.results[0]!.value;
    await settle();
    expect(opened()).toEqual([]);
    expect(clock.pending()).toBe(0);
    checkout.mockRestore();
  });

  it('a checkout address that is not https is not opened and no wait starts', async () => {
    await offerPacks();
    await cloud.inject({ method: 'POST', path: '/v1/billing/checkout', status: 200, body: { url: 'file:///etc/passwd', order_id: 'o-4' } });
    const clock = manualClock();
    open({ clock });
    fireEvent.click(await screen.findByRole('button', { name: /\$4\.99/ }));
    await screen.findByText('Could not open checkout. The checkout page could not be opened: its address is not a secure (https) one.');
    expect(opened()).toEqual([]);
    expect(screen.queryByRole('button', { name: 'Stop waiting' })).toBeNull();
    expect(clock.pending()).toBe(0);
    expect(['https://a.example/x', 'http://a.example/x', 'javascript:alert(1)', 'HTTPS://A.EXAMPLE', '', null].map(isCheckoutAddress)).toEqual([
      true,
      false,
      false,
      true,
      false,
      false,
    ]);
  });

  it("a refused checkout shows the service's message with its support code", async () => {
    await offerPacks();
    await cloud.inject({ method: 'POST', path: '/v1/billing/checkout', status: 403, body: { error: 'checkout_pilot_only' } });
    open();
    fireEvent.click(await screen.findByRole('button', { name: /\$4\.99/ }));
    const toast = (await screen.findByText("Could not open checkout. Buying credits isn't open yet.")).closest('.toast')!;
    expect(
      within(toast as HTMLElement)
        .getByRole('button', { name: 'Copy support code' })
        .getAttribute('title'),
    ).toMatch(/^req_/);
    expect(screen.getByRole('button', { name: /\$4\.99/ })).toBeTruthy();
  });
});

describe('promo codes', () => {
  it('redeems the code as typed, empties the field and refreshes the balance', async () => {
    const { onCredited } = open();
    const field = screen.getByRole('textbox', { name: 'Promo code' }) as HTMLInputElement;
    expect(field.maxLength).toBe(40);
    expect(field.getAttribute('autocomplete')).toBe('off');
    const redeem = screen.getByRole('button', { name: 'Redeem' }) as HTMLButtonElement;
    fireEvent.input(field, { target: { value: '   ' } });
    expect(redeem.disabled).toBe(true);
    fireEvent.input(field, { target: { value: 'WELCOME' } });
    fireEvent.click(redeem);
    await screen.findByText('Promo code added: 100 credits.');
    expect(field.value).toBe('');
    expect(onCredited).toHaveBeenCalledTimes(2);
  });

  it("a refused code shows the service's text and keeps the field", async () => {
    open();
    const field = screen.getByRole('textbox', { name: 'Promo code' }) as HTMLInputElement;
    fireEvent.input(field, { target: { value: 'NOPE' } });
    fireEvent.submit(field.closest('form')!);
    await screen.findByText("There's no promo code like that. Check it and try again.");
    expect(field.value).toBe('NOPE');
  });
});

describe('answers after the dialog closed', () => {
  it.each([
    ['a redeemed code', 200, { units: 100 }],
    ['a refused code', 404, { error: 'promo_not_found' }],
  ])('%s answered after the dialog closed (as it does at sign-out) shows nothing', async (_, status, body) => {
    await cloud.inject({ method: 'POST', path: '/v1/billing/promo', gate: 'promo', status, body });
    const onCredited = vi.fn();
    const dialog = <CreditsDialog balance={{ available_units: 200 }} onClose={() => {}} onCredited={onCredited} />;
    const view = render(
      <OnPage>
        <ToastProvider>{dialog}</ToastProvider>
      </OnPage>,
    );
    fireEvent.input(screen.getByRole('textbox', { name: 'Promo code' }), { target: { value: 'WELCOME' } });
    fireEvent.click(screen.getByRole('button', { name: 'Redeem' }));
    await until(async () => (await cloud.held('promo')) === 1, 'the redeem held');
    view.rerender(
      <OnPage>
        <ToastProvider>{null}</ToastProvider>
      </OnPage>,
    );
    await cloud.release('promo');
    await settle();
    expect(document.querySelector('.toast')).toBeNull();
  });
});

describe('payment history', () => {
  it('loads on each opening and shows amounts in their own currency', async () => {
    open();
    await cloud.inject({ method: 'GET', path: '/v1/billing/payments', status: 500, body: { error: 'x' } });
    fireEvent.click(screen.getByRole('button', { name: 'Payment history' }));
    expect(screen.getByText('Loading payments…')).toBeTruthy();
    await screen.findByText(/Couldn’t load payments\./);
    await cloud.inject({
      method: 'GET',
      path: '/v1/billing/payments',
      status: 200,
      body: {
        payments: [
          { id: 'a', credit_units: 1200, paid_at: 1_700_000_000, currency: 'JPY', amount_minor: 1200, reversed_units: 0 },
          { id: 'b', credit_units: 500, paid_at: 1_700_000_000, currency: 'USD', amount_minor: 499, reversed_units: 100 },
        ],
      },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    const list = await screen.findByRole('list', { name: 'Past credit purchases' });
    const rows = within(list)
      .getAllByRole('listitem')
      .map((li) => [...li.children].map((c) => c.textContent));
    const date = new Date(1_700_000_000_000).toLocaleDateString(undefined, { dateStyle: 'medium' });
    expect(rows).toEqual([
      ['1,200 credits', date, formatMinorAmount(1200, 'JPY'), 'Paid'],
      ['500 credits', date, formatMinorAmount(499, 'USD'), '100 credits reversed'],
    ]);
    fireEvent.click(screen.getByRole('button', { name: 'Payment history' }));
    fireEvent.click(screen.getByRole('button', { name: 'Payment history' }));
    await screen.findByText('No payments yet.');
  });

  it("divides by the currency's own minor unit", () => {
    const cases: [number, string, string][] = [
      [1200, 'JPY', '¥1,200'],
      [499, 'USD', '$4.99'],
      [1000, 'USD', '$10.00'],
      [1250, 'EUR', '€12.50'],
      [12345, 'KWD', 'KWD 12.345'],
    ];
    for (const [minor, currency, shown] of cases) {
      expect(formatMinorAmount(minor, currency, 'en-US').replace(/\u00a0/g, ' ')).toBe(shown);
    }
    expect(formatMinorAmount(500, 'NOT A CODE', 'en-US')).toBe('5.00 NOT A CODE');
  });
});

describe('the order wait', () => {
  it('ignores failed requests and asks again every 4 s', async () => {
    const clock = manualClock();
    const answers = [Promise.reject(new Error('offline')), Promise.resolve({ status: 'pending' }), Promise.resolve({ status: 'paid', credit_units: 5 })];
    answers[0]!.catch(() => {});
    const paid = vi.fn();
    const fetchOrder = vi.fn(() => answers.shift()!);
    waitForOrder(fetchOrder, { paid, cancelled: vi.fn(), expired: vi.fn() }, clock);
    await clock.advance(3999);
    expect(fetchOrder).not.toHaveBeenCalled();
    await clock.advance(1);
    await clock.advance(8000);
    expect(fetchOrder).toHaveBeenCalledTimes(3);
    expect(paid).toHaveBeenCalledWith({ status: 'paid', credit_units: 5 });
    expect(clock.pending()).toBe(0);
  });

  it('a request that hangs past the deadline still ends the wait, and its late answer is ignored', async () => {
    const clock = manualClock();
    let answer!: (o: { status: string }) => void;
    const on = { paid: vi.fn(), cancelled: vi.fn(), expired: vi.fn() };
    waitForOrder(() => new Promise((r) => (answer = r)), on, clock, { pollMs: 4000, limitMs: 10_000 });
    await clock.advance(10_000);
    expect(on.expired).toHaveBeenCalledTimes(1);
    answer({ status: 'paid' });
    await settle();
    expect(on.paid).not.toHaveBeenCalled();
    expect(clock.pending()).toBe(0);
  });
});
