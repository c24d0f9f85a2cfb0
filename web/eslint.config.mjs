import nextVitals from "eslint-config-next/core-web-vitals";
import nextTs from "eslint-config-next/typescript";
import convexPlugin from "@convex-dev/eslint-plugin";

// Which front-end folder may import which. The base layers stand in order, lowest
// first: each may import the ones before it and never the ones after it. The
// features stand side by side on the base: each may import any base layer and never
// another feature, so each can change (or go) alone. app/ composes them: where one
// feature shows another's piece, app/ fills it in through the frame's pieces, and
// where a lower layer needs a higher one's screen (the gate needs company set-up),
// a page under app/ passes one into the other.
const BASE = ["frame", "data", "sealing", "accounts"];
const FEATURES = ["settings", "spaces", "conversation", "notes", "reminders"];
// The brand and landing pages stand beside them: they use the frame only.
const BRAND = "brand";
const SUBSYSTEMS = [...BASE, ...FEATURES, BRAND];
// Test helpers (rendering, a fake backend, an in-memory backend) for every subsystem.
const TESTING = "testing";
const FRONT_END = [...SUBSYSTEMS, "app", "styles", TESTING];

const dir = (name) => `./${name}`;
const testFile = "**/*.test.{ts,tsx}";
// Non-test sources under the named folders (a brace with one name would be taken literally).
const sourceIn = (names) => `./${names.length > 1 ? `{${names.join(",")}}` : names[0]}/**/!(*.test).{ts,tsx}`;

const zones = [
  // The server imports nothing of the front end; its tests may use the test helpers.
  {
    target: "./convex",
    from: FRONT_END.filter((name) => name !== TESTING).map(dir),
    message: "The server functions import nothing of the front end.",
  },
  { target: sourceIn(["convex"]), from: dir(TESTING), message: "Only tests use the test helpers." },
  // What the server and the front end both read stands alone: no server code behind it.
  {
    target: "./convex/shared",
    from: "./convex",
    except: ["./shared"],
    message: "convex/shared holds plain values both sides read; it imports no server code.",
  },
  // The front end reads the server's typed bindings and shared values, never its code.
  {
    target: FRONT_END.filter((name) => name !== TESTING).map(dir),
    from: "./convex",
    except: ["./_generated", "./shared"],
    message: "The front end imports only convex/_generated and convex/shared from the server.",
  },
  ...BASE.map((name, i) => ({
    target: dir(name),
    from: [...BASE.slice(i + 1), ...FEATURES, BRAND, "app"].map(dir),
    message: `${name}/ may import only ${["convex/shared", ...BASE.slice(0, i)].join(", ")}; compose higher pieces in app/.`,
  })),
  ...FEATURES.map((name) => ({
    target: dir(name),
    from: [...FEATURES.filter((other) => other !== name), BRAND, "app"].map(dir),
    message: `${name}/ may import only convex/shared and ${BASE.join(", ")}; features never import each other: compose them in app/.`,
  })),
  {
    target: dir(BRAND),
    from: [...SUBSYSTEMS.filter((name) => name !== "frame" && name !== BRAND), "app"].map(dir),
    message: "brand/ imports only the frame.",
  },
  { target: dir(TESTING), from: [...SUBSYSTEMS, "app"].map(dir), message: "The test helpers import no subsystem." },
  { target: sourceIn([...SUBSYSTEMS, "app"]), from: dir(TESTING), message: "Only tests use the test helpers." },
];

const config = [
  ...nextVitals,
  ...nextTs,
  {
    ignores: ["convex/_generated/**", "out-*/**", "public/**", "tsconfig.tsbuildinfo"],
  },
  {
    files: ["**/*.{ts,tsx,mjs}"],
    rules: {
      "import/no-restricted-paths": ["error", { basePath: import.meta.dirname, zones }],
      // An import the resolver cannot find would slip past the rule above.
      "import/no-unresolved": "error",
      // A leading underscore marks a value left out on purpose (`const { body: _plain, ...rest }`).
      "@typescript-eslint/no-unused-vars": [
        "error",
        { argsIgnorePattern: "^_", varsIgnorePattern: "^_", caughtErrors: "none", ignoreRestSiblings: true },
      ],
      // The static export serves images as they are: there is no image optimizer behind next/image.
      "@next/next/no-img-element": "off",
    },
  },
  {
    // The server is reached through data/, one hook per call grouped by server module
    // (with the optimistic updates of those calls beside them); the rest of the front
    // end uses those hooks, so tests fake them and not the client library. Types
    // derived from the function references are free to use anywhere.
    files: [`{${SUBSYSTEMS.filter((name) => name !== "data").join(",")},app}/**/*.{ts,tsx}`],
    ignores: [testFile],
    rules: {
      "@typescript-eslint/no-restricted-imports": [
        "error",
        {
          paths: [
            {
              name: "convex/react",
              importNames: ["useQuery", "useMutation", "useAction", "usePaginatedQuery", "useConvex"],
              message: "Call the server through the hooks in data/.",
            },
          ],
          patterns: [
            {
              group: ["@/convex/_generated/api", "**/convex/_generated/api"],
              allowTypeImports: true,
              message: "Call the server through the hooks in data/.",
            },
          ],
        },
      ],
    },
  },
  {
    // Convex and the build tools read these files' default export as it stands.
    files: ["**/*.config.{ts,mjs}"],
    rules: { "import/no-anonymous-default-export": "off" },
  },
  {
    // Test probes hand a hook's latest result out to the test through a variable.
    files: [testFile],
    rules: { "react-hooks/globals": "off" },
  },
  // The server functions as deployed: not their tests, which drive the in-memory backend.
  ...convexPlugin.configs.recommended.map((c) => ({ ...c, files: ["convex/**/*.ts"], ignores: [testFile] })),
  {
    // The auth library's provider list reads the deployment's own address from the
    // environment, as its set-up prescribes.
    files: ["convex/auth.config.ts"],
    rules: { "@convex-dev/no-process-env": "off" },
  },
];

export default config;
