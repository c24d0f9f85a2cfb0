"use client";

// One hook per server call of the notes module.
import { useMutation, useQuery } from "convex/react";
import { api } from "@/convex/_generated/api";
import type { Id } from "@/convex/_generated/dataModel";
import type { FunctionReturnType } from "convex/server";
import { inCompany } from "@/accounts/CompanyProvider";

export type Note = FunctionReturnType<typeof api.notes.list>[number];

/** `notes.list`: the user's notes in the active company, skipped while there is none. */
export function useNotesList(companyId: Id<"companies"> | null) {
  return useQuery(api.notes.list, inCompany(companyId));
}

/** `notes.remove`. */
export function useRemoveNote() {
  return useMutation(api.notes.remove);
}

/** `notes.setRemark`; without `remarkEnc` the remark is cleared. */
export function useSetRemark() {
  return useMutation(api.notes.setRemark);
}

/** `notes.dueReminders`: due reminders of all the user's companies. */
export function useDueReminders() {
  return useQuery(api.notes.dueReminders, {});
}

/** `notes.completeReminder`. */
export function useCompleteReminder() {
  return useMutation(api.notes.completeReminder);
}

/** `notes.snoozeReminder`. */
export function useSnoozeReminder() {
  return useMutation(api.notes.snoozeReminder);
}

/** `notes.setReminder`; null removes the reminder. */
export function useSetReminder() {
  return useMutation(api.notes.setReminder);
}
