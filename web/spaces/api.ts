"use client";

// One hook per server call of the spaces screens. Components call these, never
// useQuery/useMutation on a function reference, so a component test fakes this
// module instead of the client library.
import { useMutation, useQuery } from "convex/react";
import type { FunctionReturnType } from "convex/server";
import { api } from "@/convex/_generated/api";
import type { Id } from "@/convex/_generated/dataModel";
import { inCompany } from "@/accounts/CompanyProvider";

type CompanyId = Id<"companies"> | null;

export type SpaceRow = FunctionReturnType<typeof api.spaces.mine>[number];
export type SpaceKind = SpaceRow["kind"];
export type Person = FunctionReturnType<typeof api.spaces.people>[number];
export type CreatableKinds = FunctionReturnType<typeof api.spaces.creatable>;
export type SpaceInfo = NonNullable<FunctionReturnType<typeof api.spaces.info>>;
export type SpaceMember = SpaceInfo["members"][number];

/** `spaces.mine`: the caller's spaces in the company, in the order the rail shows them. */
export function useMySpaces(companyId: CompanyId) {
  return useQuery(api.spaces.mine, inCompany(companyId));
}

/** `spaces.creatable`: which kinds the caller may start. */
export function useCreatable(companyId: CompanyId) {
  return useQuery(api.spaces.creatable, inCompany(companyId));
}

/** `spaces.people`: everyone in the company, the caller included. */
export function usePeople(companyId: CompanyId) {
  return useQuery(api.spaces.people, inCompany(companyId));
}

/** `spaces.openDuet`: the duet with one colleague, made when there is none yet. */
export function useOpenDuet() {
  return useMutation(api.spaces.openDuet);
}

/** `spaces.create`: a new loop or commons. */
export function useCreateSpace() {
  return useMutation(api.spaces.create);
}

/** `spaces.info`: one space's details; null when the caller is not in it. */
export function useSpaceInfo(spaceId: string) {
  return useQuery(api.spaces.info, { spaceId });
}

/** `notes.count`: how many notes the caller saved in the company. */
export function useNotesCount(companyId: CompanyId): number | undefined {
  return useQuery(api.notes.count, inCompany(companyId));
}

export type DueReminder = FunctionReturnType<typeof api.notes.dueReminders>[number];

/** `notes.dueReminders`: the caller's due reminders across every company. */
export function useDueReminders(): DueReminder[] | undefined {
  return useQuery(api.notes.dueReminders, {});
}

/** `notes.inSpace`: the caller's notes saved from one space. */
export function useNotesInSpace(spaceId: string) {
  return useQuery(api.notes.inSpace, spaceId ? { spaceId } : "skip");
}
