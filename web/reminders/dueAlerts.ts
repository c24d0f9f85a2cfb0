// When a due reminder is announced: one rule for the bell and the system notification,
// applied once for the whole page however many banners show the list.

/** Whether a due list brings a reminder that was not due before. */
export function newlyDue(before: ReadonlySet<string> | null, now: readonly string[]): boolean {
  if (before === null) return false;
  return now.some((id) => !before.has(id));
}

export type DueMemory = {
  /** The note ids of the last due list; null before the first. */
  due: ReadonlySet<string> | null;
  /** Reminders already shown as a system notification. */
  announced: ReadonlySet<string>;
};

export const FRESH_DUE_MEMORY: DueMemory = { due: null, announced: new Set() };

/**
 * What a new due list brings. The bell rings when a reminder falls due that was not
 * due before (never on the first list; again after a snooze). A system notification
 * goes out, while notifications are allowed, for each reminder whose texts have
 * opened, once for as long as the memory lives. `canNotify` is asked only when there
 * is one to announce: reading the permission is a round trip to the browser, and the
 * list is read again on every opened box of the page.
 */
export function dueAlerts(
  before: DueMemory,
  list: readonly { _id: string; ready: boolean }[],
  canNotify: () => boolean,
): { ring: boolean; announce: string[]; next: DueMemory } {
  const ids = list.map((r) => r._id);
  const candidates = list.filter((r) => r.ready && !before.announced.has(r._id)).map((r) => r._id);
  const announce = candidates.length > 0 && canNotify() ? candidates : [];
  return {
    ring: newlyDue(before.due, ids),
    announce,
    next: { due: new Set(ids), announced: announce.length > 0 ? new Set([...before.announced, ...announce]) : before.announced },
  };
}
