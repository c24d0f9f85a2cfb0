// Steps on a conversation page shared by the browser tests.

/** Opens the space's page and waits until its composer can send (the space's key is known). */
export async function openConversation(page, appUrl, spaceId, name) {
  await page.goto(`${appUrl}/s?id=${spaceId}`);
  await page.locator(".convo-name", { hasText: name }).waitFor({ timeout: 30000 });
  await page.waitForFunction(() => document.querySelector(".composer textarea")?.disabled === false, null, { timeout: 30000 });
}
