import { defineConfig } from "vitest/config";
import { fileURLToPath } from "node:url";

export default defineConfig({
  resolve: { alias: { "@": fileURLToPath(new URL(".", import.meta.url)) } },
  test: {
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["node_modules/**", "out/**", "out-*/**", ".next/**", "tests/browser/**"],
    environment: "node",
    // Key derivation and the in-memory backend are slow on a busy two-core machine; the
    // default 5 s turned a loaded run red without any fault.
    testTimeout: 30_000,
  },
});
