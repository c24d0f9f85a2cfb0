// The space whose conversation is open and visible now, if any: a message
// arriving there is read at once, so it rings no bell.

let reading: string | null = null;

export function setReadingSpace(spaceId: string | null) {
  reading = spaceId;
}

export function readingSpace(): string | null {
  return reading;
}
