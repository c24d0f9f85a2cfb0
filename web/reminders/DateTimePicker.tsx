"use client";

import { useEffect, useRef, useState } from "react";
import { reminderLabel } from "@/frame/time";
import { addMonths, canGoBack, canGoOn, dayDisabled, midnightOf, monthOf, pickerStart, tooFar, tooSoon, type Month } from "./reminderTimes";
import { ChevronIcon } from "./reminderIcons";
import { TimeWheel } from "./TimeWheel";

export type DateTimePickerProps = { value: number | null; now: number; onSet: (t: number) => void; onCancel: () => void };

const HOURS = Array.from({ length: 24 }, (_, i) => i);
const MINUTES = Array.from({ length: 12 }, (_, i) => i * 5);
// 1 January 2023 was a Sunday: the weekday row starts there.
const SUNDAY = new Date(2023, 0, 1);

const fmt = (options: Intl.DateTimeFormatOptions) => new Intl.DateTimeFormat(undefined, options);
const summaryOf = (t: number) => fmt({ weekday: "short", day: "numeric", month: "short" }).format(t);

/** Two steps: a month of days, then an hour and a minute wheel. */
export function DateTimePicker({ value, now, onSet, onCancel }: DateTimePickerProps) {
  const [step, setStep] = useState<"date" | "time">("date");
  const [v, setV] = useState(() => pickerStart(value, now));
  const [shown, setShown] = useState<Month>(() => monthOf(pickerStart(value, now)));
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    box.current?.scrollIntoView?.({ block: "nearest", behavior: "smooth" });
  }, [step]);

  const at = new Date(v);
  const set = (change: (d: Date) => void) => {
    const d = new Date(v);
    change(d);
    setV(d.getTime());
  };
  const summary = summaryOf(v);
  const soon = tooSoon(v, now);
  const far = tooFar(v, now);

  return (
    <div ref={box} className="dtp" role="group" aria-label="Pick a date and time">
      <div className="dtp-steps" aria-hidden="true">
        <span data-n="1" className={step === "date" ? "on" : "done"}>
          Date
        </span>
        <i />
        <span data-n="2" className={step === "time" ? "on" : ""}>
          Time
        </span>
      </div>
      {step === "date" ? (
        <div className="dtp-step" key="date">
          <DateStep v={v} now={now} shown={shown} onShow={setShown} onDay={(y, m, d) => set((x) => x.setFullYear(y, m, d))} />
          <div className="dtp-foot">
            <span className="dtp-sum">{summary}</span>
            <button type="button" className="dtp-cancel" onClick={onCancel}>
              Cancel
            </button>
            <button type="button" className="dtp-set" onClick={() => setStep("time")}>
              Next
            </button>
          </div>
        </div>
      ) : (
        <div className="dtp-step" key="time">
          <button type="button" className="dtp-back" aria-label={`Change the date, ${summary}`} onClick={() => setStep("date")}>
            <ChevronIcon dir="left" size={14} />
            {summary}
          </button>
          <div className="dtp-time">
            <div className="dtp-lens" aria-hidden="true" />
            <TimeWheel label="Hour" values={HOURS} value={at.getHours()} onChange={(h) => set((x) => x.setHours(h))} />
            <span className="dtp-colon" aria-hidden="true">
              :
            </span>
            <TimeWheel
              label="Minute"
              values={MINUTES}
              value={at.getMinutes() - (at.getMinutes() % 5)}
              onChange={(m) => set((x) => x.setMinutes(m))}
            />
          </div>
          <div className="dtp-foot">
            <span className={soon || far ? "dtp-sum bad" : "dtp-sum"}>
              {soon ? "Pick a time from now on" : far ? "Up to a year ahead" : `We'll nudge you ${reminderLabel(v, now)}`}
            </span>
            <button type="button" className="dtp-set" disabled={soon || far} onClick={() => onSet(v)}>
              Set
            </button>
          </div>
        </div>
      )}
    </div>
  );
}

type DateStepProps = { v: number; now: number; shown: Month; onShow: (m: Month) => void; onDay: (y: number, m: number, d: number) => void };

function DateStep({ v, now, shown, onShow, onDay }: DateStepProps) {
  const { year, month } = shown;
  const first = new Date(year, month, 1);
  const days = new Date(year, month + 1, 0).getDate();
  const picked = midnightOf(v);
  const today = midnightOf(now);
  const narrow = fmt({ weekday: "narrow" });
  const long = fmt({ weekday: "long", day: "numeric", month: "long" });
  return (
    <>
      <div className="dtp-month">
        <button type="button" className="dtp-nav" aria-label="Previous month" disabled={!canGoBack(shown, now)} onClick={() => onShow(addMonths(shown, -1))}>
          <ChevronIcon dir="left" />
        </button>
        <span>
          {fmt({ month: "long" }).format(first)} <b>{year}</b>
        </span>
        <button type="button" className="dtp-nav" aria-label="Next month" disabled={!canGoOn(shown, now)} onClick={() => onShow(addMonths(shown, 1))}>
          <ChevronIcon dir="right" />
        </button>
      </div>
      <div role="grid" className="dtp-grid">
        {Array.from({ length: 7 }, (_, i) => (
          <span key={`w${i}`} className="dtp-wd" aria-hidden="true">
            {narrow.format(new Date(SUNDAY.getFullYear(), 0, 1 + i))}
          </span>
        ))}
        {Array.from({ length: first.getDay() }, (_, i) => (
          <span key={`e${i}`} />
        ))}
        {Array.from({ length: days }, (_, i) => {
          const midnight = new Date(year, month, i + 1).getTime();
          const on = midnight === picked;
          const cls = ["dtp-day", on ? "on" : "", midnight === today ? "today" : ""].filter(Boolean).join(" ");
          return (
            <button
              key={i}
              type="button"
              className={cls}
              aria-pressed={on}
              aria-label={long.format(midnight)}
              disabled={dayDisabled(midnight, now)}
              onClick={() => onDay(year, month, i + 1)}
            >
              {on ? <span key={picked} className="dtp-kivo" aria-hidden="true" /> : null}
              <span className="dtp-num">{i + 1}</span>
            </button>
          );
        })}
      </div>
    </>
  );
}
