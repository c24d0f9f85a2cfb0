// The running function's Exec on a query worker, carried along its promises. A worker
// runs one query at a time, but its nested calls each run with an Exec of their own and
// may await side by side. AsyncLocalStorage carries the same, but on every promise made
// it also numbers async resources and walks the async_hooks machinery: a few percent of
// a query's run. Only promises carry it here: a query has no timers, sockets or callbacks.
import { promiseHooks } from "node:v8";

/** What a running function's context needs: AsyncLocalStorage has the same shape. */
export type ExecContext<T> = {
  run<R>(store: T, fn: () => R): R;
  getStore(): T | undefined;
};

/**
 * A context that each promise takes from where it was made (as `await` and `then`
 * make theirs), and that its reactions run in: AsyncLocalStorage's rule for promises.
 * One per thread; `stop` takes its hooks out again.
 */
export function promiseContext<T>(): ExecContext<T> & { stop(): void } {
  const carried = Symbol("context");
  type Carrier = { [carried]?: T };
  let current: T | undefined;
  // Reactions do not nest, but a stack costs nothing and holds if one ever does.
  const outer: (T | undefined)[] = [];
  // Typed as a bare Function by @types/node: it takes the hooks out.
  const unhook = promiseHooks.createHook({
    init(promise) {
      if (current !== undefined) (promise as Carrier)[carried] = current;
    },
    before(promise) {
      outer.push(current);
      current = (promise as Carrier)[carried];
    },
    after() {
      current = outer.pop();
    },
  }) as () => void;
  return {
    run(store, fn) {
      const was = current;
      current = store;
      try {
        return fn();
      } finally {
        current = was;
      }
    },
    getStore: () => current,
    stop: unhook,
  };
}
