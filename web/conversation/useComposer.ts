"use client";

import { useRef, useState } from "react";
import type { Id } from "@/convex/_generated/dataModel";
import { errorText } from "@/frame/errorText";
import { useCompany } from "@/accounts/CompanyProvider";
import { useMyProfile } from "@/data/profiles";
import { useE2EE } from "@/sealing/E2EEProvider";
import { useSpaceKeys } from "@/data/keys";
import { NoKey } from "@/sealing/errors";
import { useAttachFile, useUploadUrl } from "@/data/files";
import { useHeartbeat } from "@/data/presence";
import { usePeople } from "@/data/spaces";
import { useSendMessage } from "@/data/messages";
import { mentionCandidates, mentionHandles } from "./mentions";
import { shareFiles, uploadBytes } from "./sharing";

// The composer's state and its two jobs, sending a text and sharing files.

export const TYPING_EVERY_MS = 2_500;
export const NO_KEY_TO_SEND = "You can't send here until someone in this conversation shares its key with you.";

export function useComposer(spaceId: string, parentId?: string) {
  const { companyId } = useCompany();
  const e2ee = useE2EE();
  const keys = useSpaceKeys(e2ee.phase === "ready" ? spaceId : null);
  const people = usePeople(companyId) ?? [];
  // Kept subscribed so the pending row of a send finds the profile in the cache.
  useMyProfile(companyId);
  const send = useSendMessage(companyId);
  const heartbeat = useHeartbeat();
  const uploadUrl = useUploadUrl();
  const attach = useAttachFile();

  const [text, setText] = useState("");
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [query, setQuery] = useState<string | null>(null);
  const lastTyping = useRef(0);

  const waitingForKey = keys != null && keys.version !== null && !keys.iHaveIt;
  const parent = parentId === undefined ? {} : { parentId: parentId as Id<"messages"> };

  return {
    text,
    setText,
    sending,
    error,
    waitingForKey,
    candidates: mentionCandidates(people, query),
    setQuery,
    /** After each change of the text: a typing signal at most every 2.5 s. */
    typed(now = Date.now()) {
      if (now - lastTyping.current < TYPING_EVERY_MS) return;
      lastTyping.current = now;
      heartbeat({ spaceId, typing: true }).catch(() => {});
    },
    /** Seals and sends the trimmed text; on failure it comes back into an empty field. */
    async sendText(): Promise<boolean> {
      const t = text.trim();
      if (t === "" || sending || waitingForKey) return false;
      setText("");
      setError(null);
      setSending(true);
      try {
        const enc = await e2ee.encryptFor(spaceId, t);
        await send({ spaceId, enc, mentionHandles: mentionHandles(t), ...parent });
      } catch (e) {
        setText((now) => (now === "" ? t : now));
        setError(e instanceof NoKey ? NO_KEY_TO_SEND : errorText(e, "That didn't send. Try again."));
      } finally {
        setSending(false);
      }
      return true;
    },
    share(files: File[]) {
      return shareFiles(files, {
        waitingForKey,
        seal: (bytes, meta) => e2ee.encryptFileFor(spaceId, bytes, meta),
        uploadUrl: () => uploadUrl({ spaceId }),
        upload: uploadBytes,
        attach: (args) => attach({ spaceId, ...args, storageId: args.storageId as Id<"_storage">, ...parent }),
        setError,
      });
    },
  };
}
