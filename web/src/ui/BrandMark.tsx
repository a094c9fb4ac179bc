import { useRef } from 'preact/hooks';

let marks = 0;

export interface BrandMarkProps {
  size?: number;
  /** Corner radius in pixels; size × 0.28 unless given. */
  radius?: number;
}

/** The Corvane mark: a light crest and a gradient wing on a black rounded square. */
export function BrandMark({ size = 24, radius }: BrandMarkProps) {
  // Every mark gets its own gradient id: two marks on a page must not share one.
  const id = useRef('');
  id.current ||= `brand-gradient-${++marks}`;
  const gradient = id.current;
  const r = ((radius ?? Math.round(size * 0.28)) * 24) / size;
  return (
    <svg class="brand-mark" width={size} height={size} viewBox="0 0 24 24" aria-hidden="true" focusable="false">
      <defs>
        <linearGradient id={gradient} x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stop-color="#ff9a3d" />
          <stop offset="1" stop-color="#e5343a" />
        </linearGradient>
      </defs>
      <rect width="24" height="24" rx={r} fill="#000" />
      <path d="M6.5 16.5L12 5.5l2.6 5.2-3.2 5.8z" fill="#f4f1ea" />
      <path d="M11.9 18.5l4.6-8.2 2 4.2-2.3 4z" fill={`url(#${gradient})`} />
    </svg>
  );
}
