// Saving an opened sealed file: downloaded, opened, handed to the browser as a
// download, its temporary address let go a while later.

const REVOKE_AFTER_MS = 30_000;

export async function saveSealedFile(o: { url: string; name: string; mime: string; open(bytes: Uint8Array): Promise<Uint8Array> }) {
  const answer = await fetch(o.url);
  if (!answer.ok) throw new Error(`Download failed (${answer.status})`);
  const opened = await o.open(new Uint8Array(await answer.arrayBuffer()));
  const address = URL.createObjectURL(new Blob([opened as BlobPart], { type: o.mime }));
  const link = document.createElement("a");
  link.href = address;
  link.download = o.name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(address), REVOKE_AFTER_MS);
}
