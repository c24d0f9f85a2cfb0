"use client";

import { useState, type CSSProperties, type MouseEvent } from "react";
import { useE2EE } from "@/sealing/E2EEProvider";
import type { SealedFile } from "@/sealing/useDecryption";
import { sizeLine, tileText, type SaveState } from "./fileFormat";
import { saveSealedFile } from "./saveFile";

export type FileAttachmentProps = {
  spaceId: string;
  file: SealedFile & { name?: string; size?: number };
  style?: CSSProperties;
};

/** A shared file's tile; a sealed one is opened with the space key and saved when pressed. */
export function FileAttachment({ spaceId, file, style }: FileAttachmentProps) {
  const { decryptFile } = useE2EE();
  const [save, setSave] = useState<SaveState>("idle");
  const name = file.name ?? "file";
  const sealed = Boolean(file.meta && file.blobIv);

  const onClick = async (e: MouseEvent) => {
    if (!sealed) return;
    e.preventDefault();
    const { url, meta, blobIv } = file;
    if (!url || !meta || !blobIv || !file.ready || save === "busy") return;
    setSave("busy");
    try {
      await saveSealedFile({ url, name, mime: file.mime ?? "application/octet-stream", open: (bytes) => decryptFile(spaceId, meta.v, blobIv, bytes) });
      setSave("idle");
    } catch {
      setSave("failed");
    }
  };

  return (
    <a
      className="bubble file-bubble"
      style={style}
      href={sealed ? undefined : (file.url ?? undefined)}
      target={sealed ? undefined : "_blank"}
      rel="noreferrer"
      role={sealed ? "button" : undefined}
      onClick={onClick}
    >
      <span className="file-tile">{tileText(name)}</span>
      <span>
        <div className="file-name">{name}</div>
        <div className="file-size">{sizeLine(file.size, save)}</div>
      </span>
    </a>
  );
}
