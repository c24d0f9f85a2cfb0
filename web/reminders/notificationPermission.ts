// The web view's permission for system notifications. Where the interface is
// missing nothing is shown and nothing is asked.

export function notificationsGranted(): boolean {
  return typeof Notification !== "undefined" && Notification.permission === "granted";
}

/** Asks once, while the user has not decided yet; the answer is not awaited. */
export function askForNotifications(): void {
  if (typeof Notification === "undefined" || Notification.permission !== "default") return;
  try {
    void Promise.resolve(Notification.requestPermission()).catch(() => undefined);
  } catch {
    // An old interface without the promise form; nothing to wait for either way.
  }
}
