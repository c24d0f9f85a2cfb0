import type { Person } from "@/data/spaces";

/**
 * The people a dialog offers: everyone but the user (nobody is left out while the
 * user's profile loads), in the backend's order, narrowed by the search.
 */
export function candidates(people: readonly Person[], myUserId: string | undefined, search: string): Person[] {
  const query = search.trim().toLowerCase();
  return people.filter(
    (p) =>
      p.userId !== myUserId &&
      (query === "" || [p.name, p.handle, p.dept ?? ""].some((text) => text.toLowerCase().includes(query))),
  );
}
