// When the alert effects ring: pure rules over what the live queries show.

/** Elements a press on which makes the tap sound. */
export const TAP_TARGETS =
  'button, a[href], [role="button"], [role="tab"], [role="radio"], [role="option"], [role="switch"], [role="menuitem"]';

/** Whether a press on `target` counts as pressing a control that is not disabled. */
export function isTapTarget(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  const control = target.closest(TAP_TARGETS);
  if (control === null) return false;
  return !((control instanceof HTMLButtonElement || control instanceof HTMLInputElement) && control.disabled);
}

export type UnreadRow = { _id: string; unread: number };

/** The unread total of a company, leaving out the conversation being read; null while loading. */
export function unreadTotal(rows: readonly UnreadRow[] | undefined, reading: string | null): number | null {
  if (rows === undefined) return null;
  return rows.reduce((sum, r) => sum + (r._id === reading ? 0 : r.unread), 0);
}

export type Remembered = { companyId: string | null; total: number } | null;

/**
 * Whether a new total rings, and what to remember. The first total of a company
 * (after mount or a switch) never rings; only a rise does.
 */
export function unreadRings(before: Remembered, companyId: string | null, total: number | null): { ring: boolean; next: Remembered } {
  if (total === null) return { ring: false, next: before };
  const next = { companyId, total };
  if (before === null || before.companyId !== companyId) return { ring: false, next };
  return { ring: total > before.total, next };
}
