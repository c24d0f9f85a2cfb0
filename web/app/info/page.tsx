// Placeholder until this page lands: shows its route name.
export default function InfoPage() {
  return <main data-route="/info">/info</main>;
}
