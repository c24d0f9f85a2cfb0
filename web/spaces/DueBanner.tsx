"use client";

import { useCallback, useMemo } from "react";
import { useCompany } from "@/accounts/CompanyProvider";
import type { Id } from "@/convex/_generated/dataModel";
import type { NudgeReminder, Snooze } from "@/frame/dueNudge";
import { ReminderNudges } from "@/frame/ReminderNudges";
import { PERSONAL, readTextAt, useDecryption, type DecryptItem } from "@/sealing/useDecryption";
import { useCompleteReminder, useDueReminders, useSnoozeReminder, type DueReminder } from "./api";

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

/** The due-reminder banner fed with the user's due reminders of every company. */
export function DueBanner() {
  const due = useDueReminders();
  const { companyId, switchTo } = useCompany();
  const complete = useCompleteReminder();
  const snooze = useSnoozeReminder();
  const items = useMemo<DecryptItem[]>(
    () =>
      (due ?? []).flatMap((r) => [
        ...(r.enc ? [{ scope: r.spaceId as string, box: r.enc }] : []),
        ...(r.remarkEnc ? [{ scope: PERSONAL, box: r.remarkEnc }] : []),
      ]),
    [due],
  );
  const counter = useDecryption(items);
  const reminders = useMemo(() => due?.map((r) => readableDue(r, counter)), [due, counter]);

  // Failures are not reported: the reminder stays in the live list.
  const onDone = useCallback((noteId: string) => void complete({ noteId: noteId as Id<"notes"> }).catch(() => undefined), [complete]);
  const onSnooze = useCallback(
    (noteId: string, when: Snooze) => void snooze({ noteId: noteId as Id<"notes">, ...when }).catch(() => undefined),
    [snooze],
  );
  // The conversation must run under the reminder's own company.
  const onOpen = useCallback(
    (r: NudgeReminder) => {
      if (r.companyId !== companyId) switchTo(r.companyId as Id<"companies">);
    },
    [companyId, switchTo],
  );
  return <ReminderNudges reminders={reminders} onDone={onDone} onSnooze={onSnooze} onOpen={onOpen} />;
}
