// Redrawing a message only when its own inputs change: blocks are rebuilt from the items on
// every change, so they are compared by value, the other inputs by identity.
import { createElement, type FunctionComponent } from 'preact';

/** Structural equality of plain data (blocks, steps, notes); functions by identity. */
export function sameValue(a: unknown, b: unknown, depth = 0): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null || depth > 8) return false;
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (!sameValue(a[i], b[i], depth + 1)) return false;
    return true;
  }
  if (Array.isArray(b)) return false;
  const ka = Object.keys(a);
  if (ka.length !== Object.keys(b).length) return false;
  for (const k of ka) {
    if (!sameValue((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k], depth + 1)) return false;
  }
  return true;
}

/** Props equal when every one is the same value (data compared structurally). */
export function sameProps(a: object, b: object): boolean {
  return sameValue(a, b, 0);
}

export type Memo<P> = FunctionComponent<P> & { readonly inner: FunctionComponent<P> };

/** The component, skipped while `equal` says its props have not changed; `inner` is the component itself. */
export function memoWith<P extends object>(component: FunctionComponent<P>, equal: (prev: P, next: P) => boolean = sameProps): Memo<P> {
  function Memo(this: { props: P; shouldComponentUpdate?: (next: P) => boolean }, props: P) {
    this.shouldComponentUpdate = (next: P) => !equal(this.props, next);
    return createElement(component as FunctionComponent<object>, props);
  }
  Memo.displayName = `Memo(${component.displayName ?? component.name})`;
  Memo.inner = component;
  return Memo as unknown as Memo<P>;
}
