// Placeholder until this page lands: shows its route name.
export default function LogoSetPage() {
  return <main data-route="/brand">/brand</main>;
}
