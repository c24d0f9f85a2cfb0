"use client";

import { useMemo } from "react";
import { useCompany } from "@/accounts/CompanyProvider";
import { useDecryption } from "@/sealing/useDecryption";
import { useNotesList } from "@/data/notes";
import { itemsOf, readableNote, type ReadableNote } from "./readableNote";

const NONE: ReadableNote[] = [];

/** The active company's notes, raw and opened for display in the same order. */
export function useReadableNotes() {
  const { companyId } = useCompany();
  const notes = useNotesList(companyId);
  const items = useMemo(() => itemsOf(notes ?? []), [notes]);
  const counter = useDecryption(items);
  const readable = useMemo(() => (notes ? notes.map((n) => readableNote(n, counter)) : NONE), [notes, counter]);
  return { notes, readable };
}
