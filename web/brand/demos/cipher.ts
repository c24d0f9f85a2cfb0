// The churning sample ciphertext of the sealing picture. It seals nothing.

export const BASE64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
export const SAMPLE_CIPHER = "q7Vx2LmP9+eKd0sTfW4yHn/8ZcRb3JuA6gNi1oXp";
export const CHURN_MS = 110;

/** Each character replaced with probability 0.2 by one drawn uniformly from the alphabet. */
export function churn(text: string, random: () => number): string {
  let out = "";
  for (const ch of text) out += random() < 0.2 ? BASE64[Math.floor(random() * BASE64.length)] : ch;
  return out;
}
