"use client";

/** The due-reminder banner. Reminders are not built yet, so nothing is ever due. */
export function ReminderNudges() {
  return null;
}
