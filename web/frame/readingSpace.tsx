"use client";

import { createContext, useContext, useState, type ReactNode } from "react";

// The space whose conversation is open and visible now, if any: a message
// arriving there is read at once, so it rings no bell. The conversation writes
// it and the page's alerts read it; the root layout holds the one record.

export type ReadingSpace = { get(): string | null; set(spaceId: string | null): void };

function readingRecord(): ReadingSpace {
  let reading: string | null = null;
  return {
    get: () => reading,
    set: (spaceId) => {
      reading = spaceId;
    },
  };
}

const ReadingSpaceContext = createContext<ReadingSpace | null>(null);

export function ReadingSpaceProvider({ children }: { children: ReactNode }) {
  const [reading] = useState(readingRecord);
  return <ReadingSpaceContext.Provider value={reading}>{children}</ReadingSpaceContext.Provider>;
}

/** The page's record of the space being read; null outside the provider (nothing to tell). */
export function useReadingSpace(): ReadingSpace | null {
  return useContext(ReadingSpaceContext);
}
