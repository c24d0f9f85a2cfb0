"use client";

import { useRouter } from "next/navigation";
import { useEffect, useRef, type RefObject } from "react";
import { DEFAULT_PREFERENCES } from "@/convex/shared/preferences";
import { spaceHref } from "@/frame/routes";
import { playNotify } from "@/frame/sound";
import { dueAlerts, FRESH_DUE_MEMORY } from "./dueAlerts";
import { NOTIFICATION_TITLE, notificationBody, type NudgeReminder } from "./dueNudge";
import { notificationsGranted } from "./notificationPermission";
import { useOpenInCompany, useReadableDue } from "./useDueList";

export type DueAlertsProps = {
  signedIn: boolean;
  /** The profile's notification sound; undefined while it loads. */
  notifySound: string | undefined;
};

/**
 * Announces reminders as they fall due, mounted once for the page: the bell, and a
 * system notification per reminder, whichever banners show them.
 */
export function DueAlerts({ signedIn, notifySound }: DueAlertsProps) {
  const router = useRouter();
  const reminders = useReadableDue(signedIn);
  const openInCompany = useOpenInCompany();
  const sound = notifySound ?? DEFAULT_PREFERENCES.notifySound;

  const latest = useRef<Opening>({ router, openInCompany });
  useEffect(() => {
    latest.current = { router, openInCompany };
  });

  const memory = useRef(FRESH_DUE_MEMORY);
  useEffect(() => {
    if (reminders === undefined) return;
    const { ring, announce, next } = dueAlerts(memory.current, reminders, notificationsGranted);
    memory.current = next;
    if (ring) void playNotify(sound);
    for (const r of reminders) if (announce.includes(r._id)) notify(r, latest);
  }, [reminders, sound]);

  return null;
}

type Opening = { router: { push: (href: string) => void }; openInCompany: (r: NudgeReminder) => void };

/** A system notification of one reminder; clicking it opens the message with the window forward. */
function notify(r: NudgeReminder, opening: RefObject<Opening>) {
  try {
    // The tag makes a newer notification of the same reminder replace the older one.
    const n = new Notification(NOTIFICATION_TITLE, { body: notificationBody(r), tag: `korvel-reminder-${r._id}` });
    n.onclick = () => {
      window.focus();
      const { router, openInCompany } = opening.current;
      openInCompany(r);
      router.push(spaceHref(r.spaceId, r.messageId, "reminders"));
    };
  } catch {
    // A platform that refuses page notifications shows the banner alone.
  }
}
