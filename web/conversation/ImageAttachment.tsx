"use client";

import type { CSSProperties } from "react";
import { useDecryptedFileUrl, type SealedFile } from "@/sealing/useDecryption";

export type ImageAttachmentProps = { spaceId: string; file: SealedFile & { name?: string }; style?: CSSProperties };

/** A shared image, opened with the space key; a shimmer while it opens. */
export function ImageAttachment({ spaceId, file, style }: ImageAttachmentProps) {
  const { url, failed } = useDecryptedFileUrl(spaceId, file);
  if (failed) return <div className="bubble sealed failed" style={style}>🔒 This image couldn&apos;t be decrypted</div>;
  if (url === null) return <div className="bubble-media media-loading" role="img" aria-label="Decrypting image" style={style} />;
  return <img className="bubble-media" src={url} alt={file.name ?? ""} loading="lazy" style={style} />;
}
