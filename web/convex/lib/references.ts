import { getFunctionName, makeFunctionReference, type FunctionReference } from "convex/server";

// A reference to another function, made once. The generated api hands out a new
// proxy on every use and works out the function's name on every call through it;
// a live query that calls a few nested queries per row of its answer pays for that
// on each of them.

export function fixedReference<R extends FunctionReference<"query", "internal">>(ref: R): R {
  return makeFunctionReference<"query">(getFunctionName(ref)) as unknown as R;
}
