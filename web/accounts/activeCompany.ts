// The active-company rule and the "kivo.company" store, free of React so they can
// be tested alone.

export const COMPANY_KEY = "kivo.company";

export type Role = "admin" | "member";
export type Company = { _id: string; name: string; mark: string; role: Role };
export type CompanyList = { companies: Company[]; activeId: string | null };

/** The stored company if listed, else the backend's `activeId` if listed, else the first. */
export function pickActive<C extends Company>(list: { companies: C[]; activeId: string | null } | undefined, storedId: string | null): C | null {
  if (!list || list.companies.length === 0) return null;
  const byId = (id: string | null) => (id === null ? undefined : list.companies.find((c) => c._id === id));
  return byId(storedId) ?? byId(list.activeId) ?? list.companies[0];
}

// Every reader of this window, told at once on a switch: the browser fires no
// "storage" event in the window that wrote.
const listeners = new Set<() => void>();

export function readStoredCompany(): string | null {
  try {
    return window.localStorage.getItem(COMPANY_KEY);
  } catch {
    return null;
  }
}

/** Subscribes to switches in this window and, through "storage" events, in others. */
export function subscribeStoredCompany(listener: () => void): () => void {
  listeners.add(listener);
  window.addEventListener("storage", listener);
  return () => {
    listeners.delete(listener);
    window.removeEventListener("storage", listener);
  };
}

export function storeCompany(companyId: string): void {
  try {
    window.localStorage.setItem(COMPANY_KEY, companyId);
  } catch {
    // A failed write leaves the previous choice in force.
  }
  for (const listener of [...listeners]) listener();
}
