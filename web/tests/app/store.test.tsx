import { act, render } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { createStore, useStore } from '../../src/app/store';
import { createTimerScope } from '../../src/app/timers';

describe('store', () => {
  test('a patch that changes nothing tells no one; one that does keeps the other groups', () => {
    const store = createStore({ a: { x: 1, y: 'k' }, b: { z: true } });
    const heard = vi.fn();
    store.subscribe(heard);
    const b = store.get().b;
    store.patch('a', { x: 1 });
    expect(heard).not.toHaveBeenCalled();
    store.patch('a', { x: 2 });
    expect(heard).toHaveBeenCalledTimes(1);
    expect(store.get()).toEqual({ a: { x: 2, y: 'k' }, b: { z: true } });
    expect(store.get().b).toBe(b);
  });

  test('a view redraws only when what it reads changes', () => {
    const store = createStore({ a: { x: 1 }, b: { z: 0 } });
    let draws = 0;
    function View() {
      draws += 1;
      const { x } = useStore(store, (s) => ({ x: s.a.x }));
      return <p>{x}</p>;
    }
    const { container } = render(<View />);
    act(() => store.patch('b', { z: 5 }));
    expect(draws).toBe(1);
    act(() => store.patch('a', { x: 3 }));
    expect(container.textContent).toBe('3');
    expect(draws).toBe(2);
  });
});

describe('timer scopes', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  test('disposing a scope ends its timers, sleeps, controllers and children, and runs its stops once', async () => {
    const scope = createTimerScope();
    const child = scope.child();
    const fired = vi.fn();
    scope.timeout(fired, 100);
    child.interval(fired, 50);
    const slept = scope.sleep(1000).then(
      () => 'woke',
      (e: unknown) => (e as Error).name,
    );
    const controller = child.controller();
    const stop = vi.fn();
    child.onDispose(stop);
    expect(scope.pending()).toBe(4);

    scope.dispose();
    scope.dispose();
    expect(await slept).toBe('AbortError');
    expect(controller.signal.aborted).toBe(true);
    expect(stop).toHaveBeenCalledTimes(1);
    expect(child.disposed).toBe(true);
    expect(scope.pending()).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
    await vi.advanceTimersByTimeAsync(2000);
    expect(fired).not.toHaveBeenCalled();
  });

  test('a sleep ends early with its signal; a finished one and a released controller leave nothing pending', async () => {
    const scope = createTimerScope();
    const abort = new AbortController();
    const early = scope.sleep(1000, abort.signal).catch((e: unknown) => e);
    abort.abort(new Error('left'));
    expect(((await early) as Error).message).toBe('left');
    const done = scope.sleep(10);
    await vi.advanceTimersByTimeAsync(10);
    await done;
    scope.controller().done();
    expect(scope.pending()).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
  });

  test('work started on an ended scope ends at once', async () => {
    const scope = createTimerScope();
    scope.dispose();
    expect(scope.controller().signal.aborted).toBe(true);
    await expect(scope.sleep(5)).rejects.toMatchObject({ name: 'AbortError' });
    const stop = vi.fn();
    scope.onDispose(stop);
    expect(stop).toHaveBeenCalledTimes(1);
    scope.timeout(() => {}, 5);
    expect(vi.getTimerCount()).toBe(0);
    expect(scope.child().disposed).toBe(true);
  });
});
