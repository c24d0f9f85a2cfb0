/** The link that opens the join page for a code, on this page's origin. */
export function inviteLink(code: string): string {
  const origin = typeof window === "undefined" ? "" : window.location.origin;
  return `${origin}/join?invite=${code}`;
}
