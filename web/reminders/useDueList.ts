"use client";

import { useCallback, useMemo } from "react";
import { useCompany } from "@/accounts/CompanyProvider";
import type { Id } from "@/convex/_generated/dataModel";
import { PERSONAL, readTextAt, useDecryption, type DecryptItem } from "@/sealing/useDecryption";
import { useDueReminders, type DueReminder } from "@/data/notes";
import type { NudgeReminder } from "./dueNudge";

const text = (x: unknown) => (typeof x === "string" ? x : null);

/** A due reminder with its message and remark opened where they can be. */
export function readableDue(r: DueReminder, counter: number): NudgeReminder {
  const opened = r.enc ? text(readTextAt(r.spaceId, r.enc, counter)) : (r.text ?? null);
  const remark = r.remarkEnc ? text(readTextAt(PERSONAL, r.remarkEnc, counter)) : (r.remark ?? null);
  return {
    _id: r._id,
    companyId: r.companyId,
    spaceId: r.spaceId,
    messageId: r.messageId,
    status: r.status,
    space: r.space,
    author: r.author,
    remindAt: r.remindAt,
    sealed: r.enc !== undefined,
    text: opened,
    remark,
    ready: (!r.enc || opened !== null) && (!r.remarkEnc || remark !== null),
  };
}

/** The due reminders of every company, opened; undefined while loading or signed out. */
export function useReadableDue(signedIn = true): NudgeReminder[] | undefined {
  const due = useDueReminders(signedIn);
  const items = useMemo<DecryptItem[]>(
    () =>
      (due ?? []).flatMap((r) => [
        ...(r.enc ? [{ scope: r.spaceId as string, box: r.enc }] : []),
        ...(r.remarkEnc ? [{ scope: PERSONAL, box: r.remarkEnc }] : []),
      ]),
    [due],
  );
  const counter = useDecryption(items);
  return useMemo(() => due?.map((r) => readableDue(r, counter)), [due, counter]);
}

/** Before a reminder's message opens: the conversation must run under the reminder's own company. */
export function useOpenInCompany(): (r: NudgeReminder) => void {
  const { companyId, switchTo } = useCompany();
  return useCallback(
    (r: NudgeReminder) => {
      if (r.companyId !== companyId) switchTo(r.companyId as Id<"companies">);
    },
    [companyId, switchTo],
  );
}
