import { defineSchema } from "convex/server";
import { authTables } from "@convex-dev/auth/server";
import { accountTables } from "./lib/tables";
import { spaceTables } from "./lib/spaceTables";
import { keyTables } from "./lib/keyTables";
import { conversationTables } from "./lib/conversationTables";
import { profileTables } from "./lib/profileTables";
import { noteTables } from "./lib/noteTables";

// Tables are added by the modules that own them.
export default defineSchema({
  ...authTables,
  ...accountTables,
  ...spaceTables,
  ...keyTables,
  ...conversationTables,
  ...profileTables,
  ...noteTables,
});
