"use client";

import { useCallback } from "react";
import type { Id } from "@/convex/_generated/dataModel";
import type { Snooze } from "./dueNudge";
import { ReminderNudges } from "./ReminderNudges";
import { useCompleteReminder, useSnoozeReminder } from "@/data/notes";
import { useOpenInCompany, useReadableDue } from "./useDueList";

/** The due-reminder banner fed with the user's due reminders of every company. */
export function DueBanner() {
  const reminders = useReadableDue();
  const complete = useCompleteReminder();
  const snooze = useSnoozeReminder();
  const onOpen = useOpenInCompany();

  // Failures are not reported: the reminder stays in the live list.
  const onDone = useCallback((noteId: string) => void complete({ noteId: noteId as Id<"notes"> }).catch(() => undefined), [complete]);
  const onSnooze = useCallback(
    (noteId: string, when: Snooze) => void snooze({ noteId: noteId as Id<"notes">, ...when }).catch(() => undefined),
    [snooze],
  );
  return <ReminderNudges reminders={reminders} onDone={onDone} onSnooze={onSnooze} onOpen={onOpen} />;
}
