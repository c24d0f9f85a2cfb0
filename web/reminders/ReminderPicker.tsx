"use client";

import { useState } from "react";
import { askForNotifications } from "./notificationPermission";
import { quickReminders } from "./reminderTimes";
import { reminderLabel } from "@/frame/time";
import { useNow } from "@/frame/useNow";
import { BellIcon } from "@/frame/BellIcon";
import { DateTimePicker } from "./DateTimePicker";
import "./reminders.css";

import type { ReminderPickerProps } from "@/frame/pieces";

/** When to be reminded: quick choices, or a date and time of one's own. */
export function ReminderPicker({ value, onChange }: ReminderPickerProps) {
  const now = useNow(true, 60_000);
  const [open, setOpen] = useState(false);
  const choices = quickReminders(now);
  const custom = value !== null && !choices.some((c) => c.at === value);

  const choose = (t: number) => {
    askForNotifications();
    onChange(t);
  };

  return (
    <div className="reminder-picker">
      <div role="group" aria-label="Remind me" className="reminder-chips">
        {choices.map((c) => (
          <button key={c.label} type="button" className={value === c.at ? "reminder-chip on" : "reminder-chip"} onClick={() => choose(c.at)}>
            {c.label}
            <span>{reminderLabel(c.at, now)}</span>
          </button>
        ))}
        <button
          type="button"
          className={open || custom ? "reminder-chip on" : "reminder-chip"}
          aria-expanded={open}
          onClick={() => setOpen(!open)}
        >
          {custom ? "Your time" : "Pick a date & time"}
          <span>{custom ? reminderLabel(value, now) : "Any day"}</span>
        </button>
      </div>
      {open ? (
        <DateTimePicker
          value={value}
          now={now}
          onSet={(t) => {
            setOpen(false);
            choose(t);
          }}
          onCancel={() => setOpen(false)}
        />
      ) : value !== null ? (
        <p className="reminder-set">
          <BellIcon size={14} />
          <span>We&apos;ll nudge you {reminderLabel(value, now)}</span>
          <button type="button" onClick={() => onChange(null)}>
            No reminder
          </button>
        </p>
      ) : null}
    </div>
  );
}
