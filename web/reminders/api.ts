"use client";

// One hook per server call of the due reminders.
import { useMutation, useQuery } from "convex/react";
import type { FunctionReturnType } from "convex/server";
import { api } from "@/convex/_generated/api";

export type DueReminder = FunctionReturnType<typeof api.notes.dueReminders>[number];

/** `notes.dueReminders`: the caller's due reminders across every company; skipped while signed out. */
export function useDueReminders(signedIn = true): DueReminder[] | undefined {
  return useQuery(api.notes.dueReminders, signedIn ? {} : "skip");
}

/** `notes.completeReminder`: Done. */
export function useCompleteReminder() {
  return useMutation(api.notes.completeReminder);
}

/** `notes.snoozeReminder`: "remind me again". */
export function useSnoozeReminder() {
  return useMutation(api.notes.snoozeReminder);
}
