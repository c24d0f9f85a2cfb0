// The arguments of a query scoped to a company or a space, or "skip" while there
// is none: the client then asks nothing and the hook reads undefined.

/** `{companyId}` for a company-scoped query, or "skip" while there is no company. */
export function inCompany<Id extends string>(companyId: Id | null | undefined): { companyId: Id } | "skip" {
  return companyId ? { companyId } : "skip";
}

/** `{spaceId}` for a space-scoped query, or "skip" while no space is open. */
export function inSpace(spaceId: string | null | undefined): { spaceId: string } | "skip" {
  return spaceId ? { spaceId } : "skip";
}
