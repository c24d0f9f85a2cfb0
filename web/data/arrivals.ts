"use client";

import { useEffect, useRef } from "react";
import { useConvex } from "convex/react";
import type { FunctionArgs, FunctionReference, FunctionReturnType } from "convex/server";
import { onArrival } from "@/frame/frameTick";

/**
 * Hands each new answer of a live query to `arrived` as soon as it is parsed, before
 * the frame that renders it (useQuery hears of it at that frame). For a head start on
 * work the answer will need; the answer itself still reaches components through useQuery.
 */
export function useOnArrival<Query extends FunctionReference<"query">>(
  query: Query,
  args: FunctionArgs<Query> | "skip",
  arrived: (value: FunctionReturnType<Query>) => void,
) {
  const client = useConvex();
  const latest = useRef(arrived);
  useEffect(() => {
    latest.current = arrived;
  });
  const key = args === "skip" ? null : JSON.stringify(args);
  useEffect(() => {
    if (key === null) return;
    const watch = client.watchQuery(query, JSON.parse(key) as FunctionArgs<Query>);
    let last: unknown;
    return onArrival(() => {
      const value = watch.localQueryResult();
      if (value === undefined || value === last) return;
      last = value;
      latest.current(value);
    });
  }, [client, query, key]);
}
