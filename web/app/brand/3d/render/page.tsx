// Placeholder until this page lands: shows its route name.
export default function MarkRenderPage() {
  return <main data-route="/brand/3d/render">/brand/3d/render</main>;
}
