// Lint for the backend runtime: the TypeScript rules with type information (no `any`:
// values from clients and from the function bundle are typed or narrowed from `unknown`),
// and the recommended rules for the scripts and tests.
import js from "@eslint/js";
import tseslint from "typescript-eslint";
import globals from "globals";

export default tseslint.config(
  { ignores: ["dist/", "node_modules/"] },
  js.configs.recommended,
  { files: ["**/*.mjs"], languageOptions: { globals: globals.node } },
  // Function fixtures the tests bundle: not part of the project tsconfig, so linted without types.
  { files: ["test/fixtures/**/*.ts"], extends: [...tseslint.configs.recommended] },
  {
    files: ["src/**/*.ts"],
    extends: [...tseslint.configs.recommendedTypeChecked],
    languageOptions: { parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname } },
    rules: {
      "@typescript-eslint/no-explicit-any": "error",
      // An async function without await is how a throw becomes a rejection the caller handles.
      "@typescript-eslint/require-await": "off",
      // `const { _id, ...rest } = doc` leaves out what it names.
      "@typescript-eslint/no-unused-vars": ["error", { ignoreRestSiblings: true }],
    },
  },
);
