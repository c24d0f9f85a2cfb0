"use client";

import { useEffect, useRef } from "react";

export const WHEEL_ITEM_PX = 40;
// Settles a fling: the value changes once, this long after the last scroll event.
const SETTLE_MS = 90;

export type TimeWheelProps = { values: readonly number[]; value: number; onChange: (v: number) => void; label: string };

const two = (n: number) => String(n).padStart(2, "0");

/** A scroll wheel of numbers that snaps to one, like a clock's hand-set dial. */
export function TimeWheel({ values, value, onChange, label }: TimeWheelProps) {
  const list = useRef<HTMLDivElement>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const latest = useRef({ values, value, onChange });
  useEffect(() => {
    latest.current = { values, value, onChange };
  });
  useEffect(() => () => clearTimeout(timer.current), []);

  const index = values.indexOf(value);
  useEffect(() => {
    const el = list.current;
    if (!el || index < 0) return;
    if (Math.round(el.scrollTop / WHEEL_ITEM_PX) !== index) el.scrollTop = index * WHEEL_ITEM_PX;
  }, [index, values]);

  const onScroll = () => {
    clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      const el = list.current;
      if (!el) return;
      const { values, value, onChange } = latest.current;
      const i = Math.min(Math.max(Math.round(el.scrollTop / WHEEL_ITEM_PX), 0), values.length - 1);
      if (values[i] !== value) onChange(values[i]);
    }, SETTLE_MS);
  };

  const press = (v: number, i: number) => {
    onChange(v);
    list.current?.scrollTo?.({ top: i * WHEEL_ITEM_PX, behavior: "smooth" });
  };

  return (
    <div ref={list} role="listbox" aria-label={label} className="dtp-wheel" onScroll={onScroll}>
      <div className="dtp-pad" />
      {values.map((v, i) => (
        <button
          key={v}
          type="button"
          role="option"
          aria-selected={v === value}
          className={v === value ? "dtp-item on" : "dtp-item"}
          onClick={() => press(v, i)}
        >
          {two(v)}
        </button>
      ))}
      <div className="dtp-pad" />
    </div>
  );
}
