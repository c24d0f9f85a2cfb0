"use client";

// The `notes` module's calls: saved messages, their remarks and reminders.
import { useMutation, useQuery } from "convex/react";
import type { FunctionReturnType } from "convex/server";
import { api } from "@/convex/_generated/api";
import type { Id } from "@/convex/_generated/dataModel";
import { inCompany, inSpace } from "./skip";

export type Note = FunctionReturnType<typeof api.notes.list>[number];
export type SpaceNote = FunctionReturnType<typeof api.notes.inSpace>[number];
export type DueReminder = FunctionReturnType<typeof api.notes.dueReminders>[number];

/** `notes.list`: the user's notes in the active company, skipped while there is none. */
export function useNotesList(companyId: Id<"companies"> | null) {
  return useQuery(api.notes.list, inCompany(companyId));
}

/** `notes.count`: how many notes the caller saved in the company. */
export function useNotesCount(companyId: Id<"companies"> | null): number | undefined {
  return useQuery(api.notes.count, inCompany(companyId));
}

/** `notes.inSpace`: the caller's notes on one space's messages. */
export function useNotesInSpace(spaceId: string | null) {
  return useQuery(api.notes.inSpace, inSpace(spaceId));
}

/** `notes.save`: notes a message (again); without `remarkEnc` the remark stays. */
export function useSaveNote() {
  return useMutation(api.notes.save);
}

/** `notes.remove`. */
export function useRemoveNote() {
  return useMutation(api.notes.remove);
}

/** `notes.setRemark`; without `remarkEnc` the remark is cleared. */
export function useSetRemark() {
  return useMutation(api.notes.setRemark);
}

/** `notes.setReminder`; null removes the reminder. */
export function useSetReminder() {
  return useMutation(api.notes.setReminder);
}

/**
 * `notes.dueReminders`: the caller's due reminders across every company. The
 * page-wide alerts run signed out too and pass whether someone is signed in;
 * screens behind the sign-in gate pass true.
 */
export function useDueReminders(signedIn: boolean): DueReminder[] | undefined {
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
