"use client";

import { useEffect, useRef } from "react";
import { useRouter } from "next/navigation";
import { registerPlugin, type PluginListenerHandle } from "@capacitor/core";
import type { Id } from "@/convex/_generated/dataModel";
import { useCompleteReminder, useDueReminders, useSnoozeReminder } from "@/data/notes";
import { alarmId, alarmSchedule, type ReminderAlarmEntry } from "./alarmSchedule";
import { useReadableNotes } from "./useReadableNotes";

// Keeps the device's alarm service in step with the reminders. Where the bridge
// has no native side (the desktop) every call is rejected and ignored.

type Permission = { notifications: string };
type AlarmAction = { type: string; noteId: string; minutes?: number };
type ReminderAlarmPlugin = {
  addListener(event: "reminderTap", handler: (e: { noteId: string }) => void): Promise<PluginListenerHandle>;
  takeActions(): Promise<{ actions: AlarmAction[] }>;
  stop(options: { id: number }): Promise<void>;
  checkPermissions(): Promise<Permission>;
  requestPermissions(): Promise<Permission>;
  schedule(options: { reminders: ReminderAlarmEntry[] }): Promise<void>;
};

const ReminderAlarm = registerPlugin<ReminderAlarmPlugin>("ReminderAlarm");

async function sendSchedule(reminders: ReminderAlarmEntry[]): Promise<void> {
  let { notifications } = await ReminderAlarm.checkPermissions();
  if (notifications !== "granted" && notifications !== "denied") ({ notifications } = await ReminderAlarm.requestPermissions());
  if (notifications === "granted") await ReminderAlarm.schedule({ reminders });
}

export function ReminderAlarmSync() {
  const router = useRouter();
  const { notes, readable } = useReadableNotes();
  const due = useDueReminders(true);
  const complete = useCompleteReminder();
  const snooze = useSnoozeReminder();
  const lastSent = useRef("");
  const lastDue = useRef<Set<string> | null>(null);

  useEffect(() => {
    let handle: PluginListenerHandle | null = null;
    let gone = false;
    ReminderAlarm.addListener("reminderTap", ({ noteId }) => router.push(`/reminders?focus=${noteId}`))
      .then((h) => (gone ? void h.remove() : (handle = h)))
      .catch(() => undefined);
    return () => {
      gone = true;
      void handle?.remove();
    };
  }, [router]);

  useEffect(() => {
    const takeActions = async () => {
      try {
        const { actions } = await ReminderAlarm.takeActions();
        for (const a of actions) {
          const noteId = a.noteId as Id<"notes">;
          try {
            if (a.type === "done") await complete({ noteId });
            else await snooze({ noteId, minutes: a.minutes ?? 10 });
          } catch {
            // The next action proceeds.
          }
        }
      } catch {
        // No alarm service here.
      }
    };
    void takeActions();
    let handle: PluginListenerHandle | null = null;
    let gone = false;
    void import("@capacitor/app")
      .then(({ App }) => App.addListener("appStateChange", ({ isActive }) => void (isActive && takeActions())))
      .then((h) => (gone ? void h.remove() : (handle = h)))
      .catch(() => undefined);
    return () => {
      gone = true;
      void handle?.remove();
    };
  }, [complete, snooze]);

  useEffect(() => {
    if (due === undefined) return;
    const now = new Set(due.map((n) => n._id as string));
    for (const id of lastDue.current ?? []) if (!now.has(id)) ReminderAlarm.stop({ id: alarmId(id) }).catch(() => undefined);
    lastDue.current = now;
  }, [due]);

  useEffect(() => {
    // An empty list before the notes load would clear every alarm.
    if (notes === undefined) return;
    const reminders = alarmSchedule(readable);
    if (reminders === null) return;
    const text = JSON.stringify(reminders);
    if (text === lastSent.current) return;
    lastSent.current = text;
    sendSchedule(reminders).catch(() => {
      lastSent.current = "";
    });
  }, [notes, readable]);

  return null;
}
